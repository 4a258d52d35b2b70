// The print module of this build as bytes, and the places in them that the
// tests cut or change to make modules that are cut short, damaged or of
// another build. The places are found with readelf's help and <elf.h>'s
// structs, not with kirjuri's own check of a module.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ModuleBytes {
  std::string bytes;
  Elf64_Ehdr header{};
  std::vector<Elf64_Phdr> segments;
  std::string build_id;          // readelf -n's, in lowercase hex
  std::size_t build_id_note = 0;  // where its note begins: the note's header, "GNU\0", the id
  std::size_t build_id_at = 0;    // where the id's bytes begin

  // The index of the `nth` segment of `type` (PT_LOAD, ...).
  std::size_t segment(std::uint32_t type, int nth = 0) const;
  // Where a segment's header is.
  std::size_t segment_header(std::size_t index) const { return header.e_phoff + index * sizeof(Elf64_Phdr); }
  // The module as another build of it: the last byte of its build id
  // changed, the id it is then in `id`.
  std::string another_build(std::string& id) const;
  // The module with no build id: its note of another type.
  std::string no_build_id() const;
};

// `bytes` with the field of `T` at `offset` set to `value`.
template <typename T>
std::string with(std::string bytes, std::size_t offset, T value) {
  bytes.replace(offset, sizeof value, reinterpret_cast<const char*>(&value), sizeof value);
  return bytes;
}

// The file at `path` (an ELF64 file with a GNU build id), read; fails the
// test when it is none.
ModuleBytes module_bytes(const std::string& path);

// readelf -n's build id of a file; empty when it names none.
std::string readelf_build_id(const std::string& path);

}  // namespace testing_support
