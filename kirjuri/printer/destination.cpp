/*
 * Sorts the printer setting into a kind of destination by its text alone, and turns a destination
 * back into the label of the cause lines. The tests run in a fixed order and the first match wins,
 * so a path ending in .pdf is a PDF file even under /dev/.
 */
#include "kirjuri/printer/destination.h"

#include <filesystem>

namespace kirjuri {
namespace {

constexpr std::string_view kCupsPrefix = "cups:";

bool ends_in_pdf(std::string_view setting) {
  constexpr std::string_view kPdf = ".pdf";
  // A bare ".pdf" has no name before the ending and counts as an ordinary path.
  if (setting.size() <= kPdf.size()) return false;
  const std::string_view end = setting.substr(setting.size() - kPdf.size());
  for (std::size_t i = 0; i < kPdf.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != kPdf[i]) return false;
  }
  return true;
}

bool under_dev(std::string_view path, std::string_view working_directory) {
  // An absolute path replaces the working directory here. From /home, "../dev/lp0" normalizes to
  // /dev/lp0; symbolic links are not followed.
  const std::filesystem::path full = std::filesystem::path(working_directory) / std::filesystem::path(path);
  return full.lexically_normal().string().starts_with("/dev/");
}

}  // namespace

std::string Destination::label() const {
  switch (kind) {
    case Kind::kUnset: return "printer";
    case Kind::kCommand: return "printer |" + target;
    // The target was stored without its prefix, which is put back here.
    case Kind::kCupsQueue: return "printer " + std::string(kCupsPrefix) + target;
    case Kind::kCupsDefault: return "printer cups";
    case Kind::kIppPrinter:
    case Kind::kPdfFile:
    case Kind::kDevice:
    case Kind::kFile: break;
  }
  return "printer " + target;
}

Destination parse_destination(const char* setting, std::string_view working_directory) {
  using Kind = Destination::Kind;
  const std::string_view s = setting ? setting : "";
  if (s.empty()) return {};
  if (s.front() == '|') return {Kind::kCommand, std::string(s.substr(1))};
  if (s.starts_with(kCupsPrefix)) {
    const std::string_view queue = s.substr(kCupsPrefix.size());
    return queue.empty() ? Destination{Kind::kCupsDefault, ""} : Destination{Kind::kCupsQueue, std::string(queue)};
  }
  if (s.starts_with("ipp://") || s.starts_with("ipps://")) return {Kind::kIppPrinter, std::string(s)};
  if (ends_in_pdf(s)) return {Kind::kPdfFile, std::string(s)};
  if (under_dev(s, working_directory)) return {Kind::kDevice, std::string(s)};
  return {Kind::kFile, std::string(s)};
}

}  // namespace kirjuri
