// Path resolution by case, one component at a time.
#include "kit/system/path_resolution.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "kit/model/cp437.h"

namespace kit {
namespace {

// Only ASCII letters fold, whatever the locale; the bytes of a multi-byte UTF-8 character pass
// unchanged, so Ä and ä stay different.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The one entry of `dir` that equals `name` when the case of a-z is ignored.
std::optional<std::string> only_match(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  // The whole directory is read to count matches: with both `v.txt` and `V.txt` present, `V.TXT`
  // is ambiguous and gives none, instead of whichever readdir returns first.
  int matches = 0;
  while (const dirent* entry = ::readdir(d)) {
    if (same_ignoring_case(entry->d_name, name)) {
      found = entry->d_name;
      ++matches;
    }
  }
  ::closedir(d);
  if (matches != 1) return std::nullopt;
  return found;
}

}  // namespace

std::string resolve_path(std::string_view cp437_name) { return resolve_native_path(to_utf8(cp437_name)); }

std::string resolve_native_path(std::string_view name) {
  const std::string path(name);
  std::string resolved;
  bool searching = true;  // once a component is missing, nothing below it can be found
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type slash = path.find('/', start);
    // Empty for a leading, doubled or trailing slash; such a component adds nothing and leaves the
    // search going.
    const std::string component = path.substr(start, slash == std::string::npos ? slash : slash - start);
    if (!component.empty() && searching) {
      struct stat st;
      // lstat does not follow a link, so a dangling link still counts as an exact match.
      if (::lstat((resolved + component).c_str(), &st) == 0) {
        resolved += component;
      } else if (errno == ENOENT) {
        // `resolved` is empty only before a relative name's first component; later it ends in a
        // slash. For `/HOME/V.TXT`, `/` is searched for `HOME`, then `/home/` for `V.TXT`.
        std::optional<std::string> match = only_match(resolved.empty() ? "." : resolved, component);
        resolved += match ? *match : component;
        searching = match.has_value();
      } else {
        resolved += component;
        searching = false;
      }
    } else {
      resolved += component;
    }
    if (slash == std::string::npos) return resolved;
    resolved += '/';
    start = slash + 1;
  }
}

}  // namespace kit
