/*
 * Reads an ELF64 file whole and finds its headers, segments and GNU build id, from which the
 * tests' altered copies are made. module_bytes() finds the note by its bytes and holds the id
 * there against readelf's; the ModuleBytes methods then work from the offsets it stored and change
 * copies, not `bytes`. Failed checks are recorded in the running test without ending the call, so
 * a result may be partly filled.
 */
#include "support/module_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/page_readback.h"

namespace testing_support {

std::string readelf_build_id(const std::string& path) {
  int status = 0;
  const std::string notes = command_output("readelf -n '" + path + "'", &status);
  EXPECT_EQ(status, 0) << notes;
  std::smatch m;
  return std::regex_search(notes, m, std::regex("Build ID: ([0-9a-f]+)")) ? m[1].str() : "";
}

std::size_t ModuleBytes::segment(std::uint32_t type, int nth) const {
  // nth drops only at a segment of the type: with nth 1 the first match takes it to 0 and the
  // second is returned.
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i].p_type == type && nth-- == 0) return i;
  ADD_FAILURE() << "no segment of type " << type;
  return 0;
}

std::string ModuleBytes::another_build(std::string& id) const {
  std::string changed = bytes;
  // The last of the id's 20 bytes: a0 becomes a1, and the 38 digits before it stay.
  changed[build_id_at + 19] ^= 1;
  char last[3];
  std::snprintf(last, sizeof last, "%02x", static_cast<unsigned char>(changed[build_id_at + 19]));
  id = build_id.substr(0, 38) + last;
  return changed;
}

std::string ModuleBytes::no_build_id() const {
  const std::uint32_t type = 0x4242;
  std::string changed = bytes;
  // The type is the third 4-byte word of a note, at 8; the same length goes in, so no offset
  // moves.
  changed.replace(build_id_note + 8, sizeof type, reinterpret_cast<const char*>(&type), sizeof type);
  return changed;
}

ModuleBytes module_bytes(const std::string& path) {
  ModuleBytes module;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  module.bytes = s.str();
  EXPECT_GT(module.bytes.size(), sizeof module.header) << path;
  if (module.bytes.size() <= sizeof module.header) return module;
  std::memcpy(&module.header, module.bytes.data(), sizeof module.header);
  module.segments.resize(module.header.e_phnum);
  std::memcpy(module.segments.data(), module.bytes.data() + module.header.e_phoff,
              module.segments.size() * sizeof(Elf64_Phdr));
  // The note: its name's and description's sizes, its type, "GNU\0", and
  // the id readelf reads.
  module.build_id = readelf_build_id(path);
  EXPECT_EQ(module.build_id.size(), 40u) << path;
  const std::uint32_t note[] = {4, 20, NT_GNU_BUILD_ID};
  std::string start(reinterpret_cast<const char*>(note), sizeof note);
  // The length of 4 takes in the closing null, which makes the pattern 16 bytes long.
  start.append("GNU", 4);
  module.build_id_note = module.bytes.find(start);
  EXPECT_NE(module.build_id_note, std::string::npos) << path;
  if (module.build_id_note == std::string::npos) return module;
  EXPECT_EQ(module.bytes.find(start, module.build_id_note + 1), std::string::npos) << path;
  module.build_id_at = module.build_id_note + start.size();
  std::string hex;
  for (std::size_t i = 0; i < 20; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(module.bytes[module.build_id_at + i]));
    hex += two;
  }
  EXPECT_EQ(hex, module.build_id) << path;
  return module;
}

}  // namespace testing_support
