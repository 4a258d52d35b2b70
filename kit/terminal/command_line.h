// The command line of both programs, answered before the terminal is
// touched, so that nothing is drawn unless the dialogue starts:
//
//   (no argument)   the dialogue
//   --help          what the program does, its keys, where its manual is; exit 0
//   --version       the program's name and version; exit 0
//   anything else   one usage line on stderr; exit 2
//
// parse_command_line is pure; answer_command_line writes the answer.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// What a command line asks for.
enum class CommandLineAsk { kDialogue, kHelp, kVersion, kBad };

struct CommandLine {
  CommandLineAsk ask = CommandLineAsk::kDialogue;
  // kBad: the first argument that is not understood where it stands.
  std::string refused;
};

// The exit status of a command line that cannot be used.
inline constexpr int kBadArguments = 2;

// The arguments after the program name. --help and --version stand alone:
// anything after them is refused too.
CommandLine parse_command_line(const std::vector<std::string_view>& args);

// What a program tells about itself.
struct ProgramAbout {
  std::string_view name;     // "laskuri"
  std::string_view package;  // "viitenumero", the package both come in
  std::string_view version;  // the project's version, "1.0.0"
  std::string_view help;     // what it does and its keys, ending in a line end
  // The program's further forms of a command line, one a line without the
  // name ("--check REF..."), answered by the program itself.
  std::string_view more_usage = {};
  // The exit statuses, when the program has more than the dialogue's.
  std::string_view exit_statuses =
      "Exit status: 0 when the program ends, 1 when there is no usable terminal,\n"
      "2 for a bad argument.\n";
};

// The whole --help text: the usage line, the program's own `help`, then the
// options, the exit statuses and where the manual is.
std::string help_text(const ProgramAbout& about);

// The one line of a refused command line, without its line end:
// "laskuri: unknown option '--x'; usage: laskuri [--help | --version]".
// Control characters and bytes that are not UTF-8 are shown as \xNN, so no
// argument can send the terminal an escape sequence.
// `more_usage` is the program's further forms (ProgramAbout::more_usage).
std::string usage_line(std::string_view program, const CommandLine& line,
                       std::string_view more_usage = {});

// An argument as a message shows it: printable characters as they are,
// control characters and bytes that are not UTF-8 as \xNN.
std::string shown_argument(std::string_view arg);

// "laskuri (viitenumero) 1.0.0", without its line end.
std::string version_line(const ProgramAbout& about);

// Answers argv: nothing for the dialogue; for the rest the answer is
// written (help and version to `out`, the usage line to `err`) and the
// exit status returned. An answer that cannot be written (a full disk, a
// closed stdout) is told on `err` and gives status 1.
std::optional<int> answer_command_line(int argc, const char* const* argv, const ProgramAbout& about,
                                       std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace kit
