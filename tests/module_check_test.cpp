// The check of a print module's file before kirjuri maps it, on copies of
// the real kirjuri-print.so of this build: whole, cut short at every kind
// of place, damaged in its headers, and files that are no module at all.
#include "kirjuri/destinations/module_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "kit/system/unique_fd.h"
#include "support/module_bytes.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// Both paths come from macros that must expand to string literals. The tests only read these two
// files; each damaged variant is built in memory and written to a copy.
const std::string kModule = KIRJURI_PRINT_MODULE_FILE;
const std::string kKirjuri = KIRJURI_FILE;

// Rows of bytes become files here, because the check takes a descriptor and not a buffer.
// check_bytes() writes the bytes into the test's own folder and hands the path to check(), which
// also serves paths that exist already.
class ModuleCheck : public TempDirTest {
 protected:
  static kirjuri::ModuleFile check(const std::filesystem::path& path) {
    // The descriptor is closed when this object goes out of scope, after the result has been
    // formed, so check_module_file() gets it only on loan through get(). O_RDONLY also opens a
    // folder, which AFolderIsNoModule relies on.
    const kit::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A failed open is recorded but does not stop the function: the check below then runs on an
    // invalid descriptor.
    EXPECT_TRUE(fd) << path;
    return kirjuri::check_module_file(fd.get());
  }
  // A copy of the module with these bytes, checked.
  kirjuri::ModuleFile check_bytes(const std::string& bytes) {
    // The name is the same for each call, so a later row replaces the copy of the one before it.
    const std::filesystem::path copy = dir() / "kirjuri-print.so";
    put(copy, bytes);
    return check(copy);
  }
};

// The expected text when a file ends before what its headers describe: size is what the file has,
// needed is the furthest end the headers call for. A file of 40 bytes gives "40 bytes, its headers
// need 64", as the ELF64 header alone takes 64.
std::string cut_short(std::size_t size, std::size_t needed) {
  return "it is cut short (" + std::to_string(size) + " bytes, its headers need " + std::to_string(needed) + ")";
}

TEST_F(ModuleCheck, CopiesOfTheModuleWholeCutShortDamagedOrNoneAtAll) {
  const ModuleBytes module = module_bytes(kModule);
  // A fatal assertion in a helper returns from that helper only, so a failed module_bytes() has to
  // be caught here, before offsets from a half-read module are used.
  ASSERT_FALSE(HasFailure());
  const std::string& whole = module.bytes;
  const std::size_t size = whole.size();
  const Elf64_Ehdr& header = module.header;
  // The section headers are the end of the file, as the linker writes it:
  // what its headers need is all of it.
  ASSERT_EQ(header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr), size);
  // One past the last program header. Cutting 30 bytes before it splits the last entry, which is
  // 56 bytes long.
  const std::size_t programs_end = header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr);
  // An index into module.segments, and also the segment number that the expected messages quote.
  const std::size_t code = module.segment(PT_LOAD, 1);
  const Elf64_Phdr& code_segment = module.segments[code];
  const std::size_t note = module.segment(PT_NOTE);
  std::string other_id;
  // other_id is filled by this call, so it has to come before the table, which copies the string
  // into its row.
  const std::string other_build = module.another_build(other_id);

  // An empty fault means the file is accepted, even when no build id is found. The type given to
  // with<> must match the width of the field it overwrites. In a note, byte 4 starts the length of
  // the id and byte 12 the owner "GNU", so 'X' at 14 makes it "GNX". The id of no bytes also
  // shrinks the segment to 16, a 12-byte note header plus a 4-byte owner, so that the note still
  // fits exactly.
  const struct {
    const char* what;
    std::string bytes;
    // Compared as a whole, so the order of the checks shows: the 17 bytes of text are "no ELF
    // file" though shorter than a header, while 3 bytes of correct magic are "cut short". Offsets
    // near ~0ull would wrap to a small sum when a length is added, and must be reported as damage.
    std::string fault;
    std::string build_id;
  } kCases[] = {
      {"whole", whole, "", module.build_id},
      {"cut inside the ELF header", whole.substr(0, 40), cut_short(40, 64), ""},
      {"cut inside the ELF magic", whole.substr(0, 3), cut_short(3, 64), ""},
      {"cut inside the program headers", whole.substr(0, programs_end - 30), cut_short(programs_end - 30, size), ""},
      {"cut inside a loaded segment", whole.substr(0, code_segment.p_offset + code_segment.p_filesz / 2),
       cut_short(code_segment.p_offset + code_segment.p_filesz / 2, size), ""},
      {"one byte short", whole.substr(0, size - 1), cut_short(size - 1, size), ""},
      {"a byte of the build id changed", other_build, "", other_id},
      {"its build id note of another type", module.no_build_id(), "", ""},
      {"its build id note of another owner", with<char>(whole, module.build_id_note + 14, 'X'), "", ""},
      {"empty", "", "it is empty", ""},
      {"no ELF file", "no shared object\n", "it is no ELF file", ""},
      {"a 32-bit ELF file", with<char>(whole, EI_CLASS, ELFCLASS32),
       "it is no 64-bit little-endian ELF file (class 1, data 1)", ""},
      {"a big-endian ELF file", with<char>(whole, EI_DATA, ELFDATA2MSB),
       "it is no 64-bit little-endian ELF file (class 2, data 2)", ""},
      {"of another machine", with<std::uint16_t>(whole, offsetof(Elf64_Ehdr, e_machine), EM_S390),
       "it is built for another machine (ELF machine 22, this one's is " + std::to_string(header.e_machine) + ")", ""},
      {"an executable", with<std::uint16_t>(whole, offsetof(Elf64_Ehdr, e_type), ET_EXEC),
       "it is no shared object (ELF type 2)", ""},
      {"program headers of another size", with<std::uint16_t>(whole, offsetof(Elf64_Ehdr, e_phentsize), 32),
       "its headers are damaged (program headers of 32 bytes)", ""},
      {"no program headers", with<std::uint16_t>(whole, offsetof(Elf64_Ehdr, e_phnum), 0),
       "its headers are damaged (0 program headers)", ""},
      {"section headers of another size", with<std::uint16_t>(whole, offsetof(Elf64_Ehdr, e_shentsize), 40),
       "its headers are damaged (section headers of 40 bytes)", ""},
      {"program headers past the end", with<std::uint64_t>(whole, offsetof(Elf64_Ehdr, e_phoff), size - 100),
       cut_short(size, size - 100 + header.e_phnum * sizeof(Elf64_Phdr)), ""},
      {"program headers past any file", with<std::uint64_t>(whole, offsetof(Elf64_Ehdr, e_phoff), ~0ull - 100),
       "its headers are damaged (program headers at byte " + std::to_string(~0ull - 100) + ")", ""},
      {"section headers past the end", with<std::uint64_t>(whole, offsetof(Elf64_Ehdr, e_shoff), size),
       cut_short(size, size + header.e_shnum * sizeof(Elf64_Shdr)), ""},
      {"a segment past the end",
       with<std::uint64_t>(whole, module.segment_header(code) + offsetof(Elf64_Phdr, p_offset), size - 16),
       cut_short(size, size - 16 + code_segment.p_filesz), ""},
      {"a segment past any file",
       with<std::uint64_t>(whole, module.segment_header(code) + offsetof(Elf64_Phdr, p_offset), ~0ull - 15),
       "its headers are damaged (segment " + std::to_string(code) + " of " + std::to_string(code_segment.p_filesz) +
           " bytes at byte " + std::to_string(~0ull - 15) + ")",
       ""},
      {"a segment larger in the file than in memory",
       with<std::uint64_t>(whole, module.segment_header(code) + offsetof(Elf64_Phdr, p_memsz), 16),
       "its headers are damaged (segment " + std::to_string(code) + " of " + std::to_string(code_segment.p_filesz) +
           " bytes in 16 of memory)",
       ""},
      {"a note past the end of its segment", with<std::uint32_t>(whole, module.build_id_note + 4, 4096),
       "its headers are damaged (a note runs past the end of segment " + std::to_string(note) + ")", ""},
      {"a build id of no bytes",
       with<std::uint64_t>(with<std::uint32_t>(whole, module.build_id_note + 4, 0),
                           module.segment_header(note) + offsetof(Elf64_Phdr, p_filesz), 16),
       "its headers are damaged (a build id of 0 bytes)", ""},
      {"no dynamic segment",
       with<std::uint32_t>(whole, module.segment_header(module.segment(PT_DYNAMIC)) + offsetof(Elf64_Phdr, p_type),
                           PT_NULL),
       "it is no shared object (it has no dynamic segment)", ""},
  };
  for (const auto& c : kCases) {
    // Names the row in each failure below; as these are EXPECTs, the remaining rows still run.
    SCOPED_TRACE(c.what);
    const kirjuri::ModuleFile file = check_bytes(c.bytes);
    EXPECT_EQ(file.fault, c.fault);
    EXPECT_EQ(file.build_id, c.build_id);
  }
}

// A position-independent executable has the same ELF type as a shared object, ET_DYN, so the type
// alone does not turn it away. Telling it from the module is left to the build id.
TEST_F(ModuleCheck, AnotherProgramIsWholeWithItsOwnBuildId) {
  // kirjuri itself: a position-independent executable, whose notes (the
  // GNU properties) are aligned to 8 bytes, not 4 as the module's.
  const kirjuri::ModuleFile file = check(kKirjuri);
  EXPECT_EQ(file.fault, "");
  EXPECT_EQ(file.build_id, readelf_build_id(kKirjuri));
  // Without this, equal ids in both files would let the line above pass while proving nothing
  // about which file was read.
  EXPECT_NE(file.build_id, readelf_build_id(kModule));
}

TEST_F(ModuleCheck, AFolderIsNoModule) {
  // The folder opens without error, so this fault comes from the check itself and not from a
  // failed open.
  EXPECT_EQ(check(dir()).fault, "it is no regular file");
}

}  // namespace
