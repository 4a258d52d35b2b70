// The command line of both programs: the parse (pure), the texts of its
// answers, and the answer written to the output streams.
#include "kit/terminal/command_line.h"

#include <cerrno>
#include <cstring>

#include "kit/model/cp437.h"

namespace kit {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

// The length of the UTF-8 sequence at the start of `s` whose code point may
// be shown as it is (U+00A0 and above), or 0 when it is malformed or cut
// short.
std::size_t printable_utf8(std::string_view s) {
  Utf8Decoder decoder;
  char32_t code;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (i > 0 && (byte & 0xC0) != 0x80) return 0;  // the sequence is cut short
    // U+0080 to U+009F are the C1 controls, which some terminals obey.
    if (decoder.push(byte, &code)) return code >= 0xA0 ? i + 1 : 0;
    if (!decoder.pending()) return 0;
  }
  return 0;
}

// `arg` as the usage line shows it: printable characters as they are, every
// other byte as \xNN.
std::string shown(std::string_view arg) {
  std::string out;
  std::size_t i = 0;
  while (i < arg.size()) {
    const unsigned char c = static_cast<unsigned char>(arg[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = c >= 0x80 ? printable_utf8(arg.substr(i)) : 0) {
      out.append(arg.substr(i, n));
      i += n;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    }
  }
  return out;
}

// Writes `text`; false when it did not reach the stream's file.
bool put(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
  if (args.empty()) return {};
  const std::string_view first = args.front();
  const bool alone = args.size() == 1;
  if (first == kHelpOption || first == kVersionOption) {
    if (alone) return {first == kHelpOption ? CommandLineAsk::kHelp : CommandLineAsk::kVersion, {}};
    return {CommandLineAsk::kBad, std::string(args[1])};
  }
  return {CommandLineAsk::kBad, std::string(first)};
}

namespace {

// Each line of `more_usage` in turn, without its line end.
template <class Each>
void for_each_form(std::string_view more_usage, Each each) {
  while (!more_usage.empty()) {
    const std::size_t end = more_usage.find('\n');
    each(more_usage.substr(0, end));
    more_usage = end == std::string_view::npos ? std::string_view{} : more_usage.substr(end + 1);
  }
}

}  // namespace

std::string shown_argument(std::string_view arg) { return shown(arg); }

std::string usage_line(std::string_view program, const CommandLine& line, std::string_view more_usage) {
  const std::string_view arg = line.refused;
  // "-" alone names standard input by custom: an argument, not an option;
  // --help after --version is known, only out of place.
  const bool option = arg.size() > 1 && arg.front() == '-' && arg != kHelpOption && arg != kVersionOption;
  std::string text(program);
  text += option ? ": unknown option '" : ": unexpected argument '";
  text += shown(arg);
  text += "'; usage: ";
  text += program;
  text += " [--help | --version";
  for_each_form(more_usage, [&](std::string_view form) { text += " | " + std::string(form); });
  text += "]";
  return text;
}

std::string help_text(const ProgramAbout& about) {
  std::string text = "Usage: ";
  text += about.name;
  text += " [--help | --version]\n";
  for_each_form(about.more_usage, [&](std::string_view form) {
    text += "       ";  // under the name after "Usage: "
    text += about.name;
    text += ' ';
    text += form;
    text += '\n';
  });
  text += '\n';
  text += about.help;
  text +=
      "\n"
      "Options:\n"
      "  --help      show this help and exit\n"
      "  --version   show the version and exit\n"
      "\n";
  text += about.exit_statuses;
  text +=
      "\n"
      "The manual: man ";
  text += about.name;
  text += "\n";
  return text;
}

std::string version_line(const ProgramAbout& about) {
  std::string text(about.name);
  text += " (";
  text += about.package;
  text += ") ";
  text += about.version;
  return text;
}

std::optional<int> answer_command_line(int argc, const char* const* argv, const ProgramAbout& about,
                                       std::FILE* out, std::FILE* err) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine line = parse_command_line(args);
  std::string answer;
  switch (line.ask) {
    case CommandLineAsk::kDialogue:
      return std::nullopt;
    case CommandLineAsk::kBad:
      put(err, usage_line(about.name, line, about.more_usage) + "\n");
      return kBadArguments;
    case CommandLineAsk::kHelp:
      answer = help_text(about);
      break;
    case CommandLineAsk::kVersion:
      answer = version_line(about) + "\n";
      break;
  }
  errno = 0;
  if (put(out, answer)) return 0;
  const int error = errno ? errno : EIO;
  std::string why(about.name);
  why += ": write error: ";
  why += std::strerror(error);
  put(err, why + "\n");
  return 1;
}

}  // namespace kit
