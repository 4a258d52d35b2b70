// The message table of the failure numbers.
#include "kit/model/failure.h"

#include <array>

namespace kit {
namespace {

// Failure numbers are looked up by a linear scan over constant pairs, so the rows may stand in any
// order.
struct Message {
  int number;
  const char* text;
};

// The size must match the rows: a spare element would be zero-filled, giving number 0 a null text.
constexpr std::array<Message, 18> kMessages = {{
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kFileNotFound, "File not found"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEnd, "Input past end of file"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
}};

}  // namespace

// The result points to a string literal, so it stays valid for the whole run and is never freed.
const char* failure_message(int number) {
  for (const Message& m : kMessages)
    if (m.number == number) return m.text;
  return "Unprintable error";
}

}  // namespace kit
