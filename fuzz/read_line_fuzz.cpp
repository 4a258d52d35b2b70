// Reading a reference list file line by line, over any file content.
//
// The input is written to a temporary file and read with file number 1 until
// end of file. The lines must be those of the line rule (computed here on the
// bytes in memory), hold no CR and no NUL, and together with the bytes the
// rule drops (each CR, the one LF right after it, each NUL) account for every
// byte up to the first character 26 or the end. Reading past the end is
// failure 62.
//
// The reader fetches the file in large chunks; the first input byte, when its
// high bit is set, puts up to 127 filler bytes before the first 64 KiB
// boundary, so a CR LF or a NUL can fall across it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/list_file_rules.h"
#include "kit/channels/console.h"
#include "kit/model/failure.h"
#include "kit/channels/textfile.h"

namespace {

using fuzz::data_end;
using fuzz::kEndOfData;
using fuzz::lines_of;
using fuzz::positions;
using fuzz::require;

constexpr std::size_t kBoundary = 64 * 1024;

// Reading a file never asks for a key nor draws the screen.
class NoKeys : public kit::KeySource {
 public:
  std::string poll() override { return {}; }
  std::string wait() override { std::abort(); }
};
class NoPresenter : public kit::Presenter {
 public:
  void present(const kit::Screen&) override {}
};

struct TempFile {
  std::string path;
  int fd = -1;
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/read_line_fuzz.XXXXXX";
    fd = ::mkstemp(templ.data());
    require(fd >= 0, "a temporary file can be made");
    path = templ;
  }
  ~TempFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  void hold(const std::string& content) {
    require(::ftruncate(fd, 0) == 0, "the temporary file can be emptied");
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done,
                                 static_cast<off_t>(done));
      require(n > 0, "the temporary file can be written");
      done += static_cast<std::size_t>(n);
    }
  }
};

// The bytes the rule drops before the end of the data: each CR, the LF
// right after one, each NUL.
std::size_t dropped_bytes(const std::string& content) {
  const std::size_t end = data_end(content);
  std::size_t dropped = positions(content, '\0', 0, end).size();
  for (std::size_t cr : positions(content, '\r', 0, end))
    dropped += 1 + (cr + 1 < end && content[cr + 1] == '\n');
  return dropped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempFile file;
  static NoKeys keys;
  static NoPresenter presenter;
  static kit::BreakFlag brk;
  static kit::Console console(keys, presenter, brk);

  std::string content;
  std::string_view input = fuzz::text_of(data, size);
  if (!input.empty() && (static_cast<unsigned char>(input[0]) & 0x80)) {
    content.assign(kBoundary - (static_cast<unsigned char>(input[0]) & 0x7f), 'x');
    input.remove_prefix(1);
  }
  content.append(input);
  file.hold(content);

  kit::Files files(console);
  files.open_read(file.path);
  std::vector<std::string> lines;
  std::size_t total = 0;
  while (!files.eof()) {
    require(lines.size() <= content.size(), "every line read consumes a byte");
    const std::string line = files.read_file_line();
    require(line.find('\r') == std::string::npos, "a line holds no CR");
    require(line.find('\0') == std::string::npos, "a line holds no NUL");
    require(line.find(kEndOfData) == std::string::npos, "a line holds no character 26");
    total += line.size();
    lines.push_back(line);
  }
  bool past_end = false;
  try {
    files.read_file_line();
  } catch (const kit::Failure& f) {
    past_end = f.number == 62;
  }
  require(past_end, "reading at end of file is failure 62");
  files.close_all();

  require(total + dropped_bytes(content) == data_end(content),
          "line lengths and dropped bytes add up to the data before 26");
  require(lines == lines_of(content), "the lines are those of the line rule");
  return 0;
}
