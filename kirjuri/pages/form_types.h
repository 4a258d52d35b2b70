// The form types kirjuri prints on, as one table: the number the form menu
// takes, the menu's words for it, the lines of one form, and its paper. The
// menu, the form page output and the page makers all read this table, and a
// form's facts carry its type, so a line count never has to stand for a
// paper.
#pragma once

#include <span>
#include <string_view>

namespace kirjuri {

// The size of a form's paper in hundredths of a millimetre, IPP's unit.
struct PaperSize {
  int width = 0;
  int height = 0;
};

struct FormType {
  int number = 0;               // what the form menu takes; 0: no type
  std::string_view menu_text;   // UTF-8, after "N - " on the menu
  int lines = 0;                // lines per form, at 6 an inch
  PaperSize paper;              // the page a page-taking printer gets
};

// Every form is 210 mm wide. The continuous forms are their lines at 6 an
// inch (72 lines: 12 in, 24 lines: 4 in); the A4 sheet holds 70 lines of
// its 297 mm.
inline constexpr FormType kFormTypes[] = {
    {1, "Jatkolomake, 12 tuumaa", 72, {21000, 30480}},
    {2, "Irtoarkki, A4", 70, {21000, 29700}},
    {3, "Jatkolomake, 4 tuumaa", 24, {21000, 10160}},
    {4, "Irtoarkki, 4 tuumaa", 24, {21000, 10160}},
};

inline constexpr std::span<const FormType> form_types() { return kFormTypes; }

// The type of that number, or nullptr.
inline constexpr const FormType* form_type(int number) {
  for (const FormType& t : kFormTypes)
    if (t.number == number) return &t;
  return nullptr;
}

}  // namespace kirjuri
