// The 16 colours of the PC text screen, in its own order: foregrounds 0-15
// (16-31 are the same colours blinking), backgrounds 0-15 (8-15 look like
// 0-7).
#pragma once

namespace kit {

enum PcColour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kWhite = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kBrightWhite = 15,
};

// Added to a foreground to make it blink.
inline constexpr int kBlink = 16;

}  // namespace kit
