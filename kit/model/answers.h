// The typed answers and fixed texts both programs share: the line editor's
// "Esc", the k/e answers of the yes-no questions, the 80-character rule and
// the screen device's name.
#pragma once

#include <string>
#include <string_view>

#include "kit/model/keys.h"
#include "kit/model/numbers.h"

namespace kit {

// What the line editor gives for Esc (a typed "Esc" reads the same).
inline constexpr std::string_view kEscAnswer = "Esc";

// A single k or K: yes ("kyllä").
inline bool is_yes(std::string_view answer) { return upper(answer) == "K"; }
// A single e or E: no ("ei").
inline bool is_no(std::string_view answer) { return upper(answer) == "E"; }

// The key text of the Esc key, as read without waiting.
inline bool is_esc_key(std::string_view key_text) {
  return key_text.size() == 1 && key_text[0] == keys::kEsc;
}

// The rule of 80 horizontal lines (code page 437 character 196) that
// fills a row.
inline const std::string& rule() {
  static const std::string text(80, '\xC4');
  return text;
}

// The name under which the screen is opened as a file.
inline constexpr std::string_view kScreenDevice = "SCRN:";

}  // namespace kit
