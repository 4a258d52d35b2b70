#include "kirjuri/destinations/module_check.h"

#include <elf.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace kirjuri {
namespace {

// The ELF headers are read as this machine's structs.
static_assert(std::endian::native == std::endian::little, "the module check reads little-endian ELF files only");
#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint16_t kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t kMachine = EM_PPC64;
#else
#error "the module check knows no ELF machine number of this architecture"
#endif

// A note segment larger than this is no module's: a build id and a few
// notes beside it are some dozens of bytes.
constexpr std::uint64_t kMostNoteBytes = 64 * 1024;
// The longest build id taken (sha1's is 20 bytes, md5's 16, uuid's 16).
constexpr std::uint32_t kMostBuildIdBytes = 64;

std::string number(std::uint64_t n) { return std::to_string(n); }

ModuleFile fault(std::string words) { return {std::move(words), {}}; }
ModuleFile damaged(const std::string& what) { return fault("its headers are damaged (" + what + ")"); }
ModuleFile cut_short(std::uint64_t size, std::uint64_t needed) {
  return fault("it is cut short (" + number(size) + " bytes, its headers need " + number(needed) + ")");
}

// The end of `size` bytes at `offset`; none when it would pass 2^64.
std::optional<std::uint64_t> end_of(std::uint64_t offset, std::uint64_t size) {
  std::uint64_t end = 0;
  if (__builtin_add_overflow(offset, size, &end)) return std::nullopt;
  return end;
}

std::uint64_t aligned(std::uint64_t n, std::uint64_t align) { return (n + align - 1) / align * align; }

// `size` bytes at `offset` of `fd` into `into`: empty, or the words of why not.
std::string read_at(int fd, std::uint64_t offset, void* into, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(into);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "it cannot be read: " + std::string(std::strerror(errno));
    if (n == 0) return "it was cut short while it was read";
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// The notes of segment `index`, `notes`, each aligned to `align`: the
// build id among them into `build_id`; the fault of a note that runs past
// its segment or of a build id of no sane length.
std::optional<ModuleFile> read_notes(std::size_t index, std::span<const unsigned char> notes, std::uint64_t align,
                                     std::string& build_id) {
  std::uint64_t at = 0;
  while (at < notes.size()) {
    Elf64_Nhdr note;
    if (notes.size() - at < sizeof note) return damaged("a note runs past the end of segment " + number(index));
    std::memcpy(&note, notes.data() + at, sizeof note);
    // The name follows the note's header; the description and the next
    // note begin aligned, as the note itself does.
    const std::uint64_t name_at = at + sizeof note;
    const std::uint64_t description_at = aligned(name_at + note.n_namesz, align);
    const std::uint64_t end = description_at + note.n_descsz;
    if (end > notes.size()) return damaged("a note runs past the end of segment " + number(index));
    static constexpr unsigned char kGnu[] = {'G', 'N', 'U', '\0'};
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == sizeof kGnu &&
        std::memcmp(notes.data() + name_at, kGnu, sizeof kGnu) == 0 && build_id.empty()) {
      if (note.n_descsz == 0 || note.n_descsz > kMostBuildIdBytes)
        return damaged("a build id of " + number(note.n_descsz) + " bytes");
      build_id = hex(notes.subspan(description_at, note.n_descsz));
    }
    at = aligned(end, align);
  }
  return std::nullopt;
}

}  // namespace

ModuleFile check_module_file(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return fault("it cannot be read: " + std::string(std::strerror(errno)));
  if (!S_ISREG(status.st_mode)) return fault("it is no regular file");
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size == 0) return fault("it is empty");

  // The ELF header, or as much of it as there is: a file that begins as an
  // ELF file does and ends inside the header is cut short.
  Elf64_Ehdr header{};
  const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof header));
  if (std::string error = read_at(fd, 0, &header, head); !error.empty()) return fault(error);
  if (std::memcmp(header.e_ident, ELFMAG, std::min<std::size_t>(head, SELFMAG)) != 0) return fault("it is no ELF file");
  if (head < sizeof header) return cut_short(size, sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    return fault("it is no 64-bit little-endian ELF file (class " + number(header.e_ident[EI_CLASS]) + ", data " +
                 number(header.e_ident[EI_DATA]) + ")");
  if (header.e_machine != kMachine)
    return fault("it is built for another machine (ELF machine " + number(header.e_machine) + ", this one's is " +
                 number(kMachine) + ")");
  if (header.e_type != ET_DYN) return fault("it is no shared object (ELF type " + number(header.e_type) + ")");
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
    return damaged("ELF version " + number(header.e_version));
  if (header.e_ehsize != sizeof header) return damaged("an ELF header of " + number(header.e_ehsize) + " bytes");
  if (header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    return damaged(number(header.e_phnum) + " program headers");
  if (header.e_phentsize != sizeof(Elf64_Phdr))
    return damaged("program headers of " + number(header.e_phentsize) + " bytes");
  // No sections at all is a stripped-down file's right; none counted but
  // an offset means the count is in the first section header, which must
  // be there then.
  const std::uint64_t sections = header.e_shnum ? header.e_shnum : header.e_shoff ? 1 : 0;
  if (sections && header.e_shentsize != sizeof(Elf64_Shdr))
    return damaged("section headers of " + number(header.e_shentsize) + " bytes");
  const auto programs_end = end_of(header.e_phoff, header.e_phnum * sizeof(Elf64_Phdr));
  const auto sections_end = end_of(header.e_shoff, sections * sizeof(Elf64_Shdr));
  if (!programs_end) return damaged("program headers at byte " + number(header.e_phoff));
  if (!sections_end) return damaged("section headers at byte " + number(header.e_shoff));

  // What the headers need of the file: the headers themselves, then every
  // segment that dlopen maps or reads.
  std::uint64_t needed = std::max({std::uint64_t{sizeof header}, *programs_end, *sections_end});
  if (*programs_end > size) return cut_short(size, needed);
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (std::string error = read_at(fd, header.e_phoff, segments.data(), segments.size() * sizeof segments[0]);
      !error.empty())
    return fault(error);
  bool loaded = false, dynamic = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Elf64_Phdr& segment = segments[i];
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC && segment.p_type != PT_NOTE) continue;
    const auto end = end_of(segment.p_offset, segment.p_filesz);
    if (!end)
      return damaged("segment " + number(i) + " of " + number(segment.p_filesz) + " bytes at byte " +
                     number(segment.p_offset));
    if (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)
      return damaged("segment " + number(i) + " of " + number(segment.p_filesz) + " bytes in " +
                     number(segment.p_memsz) + " of memory");
    loaded |= segment.p_type == PT_LOAD;
    dynamic |= segment.p_type == PT_DYNAMIC;
    needed = std::max(needed, *end);
  }
  if (needed > size) return cut_short(size, needed);
  if (!loaded) return damaged("no loadable segment");
  if (!dynamic) return fault("it is no shared object (it has no dynamic segment)");

  std::string build_id;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Elf64_Phdr& segment = segments[i];
    if (segment.p_type != PT_NOTE) continue;
    if (segment.p_filesz > kMostNoteBytes) return damaged("a note segment of " + number(segment.p_filesz) + " bytes");
    std::vector<unsigned char> notes(static_cast<std::size_t>(segment.p_filesz));
    if (std::string error = read_at(fd, segment.p_offset, notes.data(), notes.size()); !error.empty())
      return fault(error);
    if (auto bad = read_notes(i, notes, segment.p_align == 8 ? 8 : 4, build_id)) return *bad;
  }
  return {{}, build_id};
}

}  // namespace kirjuri
