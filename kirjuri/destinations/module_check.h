// The check of kirjuri's print module file before it is mapped: dlopen maps
// the segments its program headers name, and a page of them past the end of
// the file (a module cut short by a broken upgrade or a full disk) is
// SIGBUS at its first touch, inside dlopen. So the file's ELF headers must
// agree with its size, and its GNU build id is read for the loader to
// compare with the one recorded when kirjuri was built
// (kirjuri/destinations/module_loader.*).
//
// Only what is needed is read: the ELF header, the program headers and the
// note segments; the section headers are only measured.
#pragma once

#include <string>

namespace kirjuri {

// What the check found of a module's file.
struct ModuleFile {
  // Why the file cannot be mapped, as the words of a cause ("it is cut
  // short (N bytes, its headers need M)"); empty when it can.
  std::string fault;
  // Its GNU build id (the NT_GNU_BUILD_ID note of owner "GNU") in lowercase
  // hex; empty when it carries none or has a fault.
  std::string build_id;
};

// The check of the open file `fd`: a 64-bit little-endian shared object of
// this machine whose headers, and every loaded, dynamic and note segment,
// lie within the size fstat gives, read with pread (the file offset is not
// moved).
ModuleFile check_module_file(int fd);

}  // namespace kirjuri
