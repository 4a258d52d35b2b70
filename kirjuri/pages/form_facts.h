// What a form is, for a printer destination that takes pages instead of the
// raw byte stream, and the one call such a destination makes to get its
// page. The form's bytes stay the truth about where each character goes;
// the facts say what the bytes cannot: the paper, whether it is the
// alignment page, and the reference it carries.
#pragma once

#include <string>
#include <string_view>

#include "kirjuri/pages/form_types.h"

namespace kirjuri {

struct FormFacts {
  FormType type;           // the form type: its lines and its paper
  bool alignment = false;  // the alignment page, with numbered lines
  std::string reference;   // the reference printed on the form, as it is printed
};

// Draws one form's bytes (lines by CR LF, columns by character) as one page.
// A page-taking destination holds one and calls it with the facts of the
// form at hand and the bytes the printer channel hands over.
class PageMaker {
 public:
  virtual ~PageMaker() = default;
  // The form as a PDF document of one page.
  virtual std::string pdf(const FormFacts& form, std::string_view bytes) = 0;
  // The form as a PWG raster document of one page (8-bit grey) at the given
  // resolution in dots an inch across and down.
  virtual std::string pwg_raster(const FormFacts& form, std::string_view bytes, int x_dpi,
                                 int y_dpi) = 0;
};

}  // namespace kirjuri
