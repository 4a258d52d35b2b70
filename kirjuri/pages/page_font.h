// The monospace font of the pages: Nimbus Mono PS (Debian's
// fonts-urw-base35), whose every glyph advances 0.6 em, so at 12 pt a
// character is exactly 1/10 inch wide. Loaded once; both the PDF writer
// (which embeds the font file) and the raster pages (cairo over FreeType)
// draw with it.
#pragma once

#include <array>
#include <memory>
#include <string>

typedef struct FT_FaceRec_* FT_Face;
typedef struct _cairo_font_face cairo_font_face_t;

namespace kirjuri {

// Where Debian puts the font.
inline constexpr const char* kPageFontPath = "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf";

class PageFont {
 public:
  // Loads the font file; throws std::runtime_error with a line for the user
  // when it is missing or is not the font we expect.
  static std::shared_ptr<const PageFont> load(const std::string& path = kPageFontPath);
  ~PageFont();

  // The font program as it is in the file, to embed.
  const std::string& file() const { return file_; }
  // The PostScript name ("NimbusMonoPS-Regular").
  const std::string& name() const { return name_; }
  // The glyph of a code page 437 byte: its index in the font, its name, and
  // whether some of its ink lies outside its cell (0 to 600 across, -250 to
  // 750 up, in font units), so that it is drawn clipped to the cell.
  struct Glyph {
    unsigned index = 0;
    std::string name;
    bool overhangs = false;
  };
  const Glyph& glyph(unsigned char byte) const { return glyphs_[byte]; }
  // The union of all glyph boxes, in font units: llx lly urx ury.
  const std::array<int, 4>& bbox() const { return bbox_; }
  // cairo's face of the font, for the raster pages. It owns the FreeType
  // face, which lives as long as cairo keeps the face (its caches may keep
  // it beyond this object).
  cairo_font_face_t* cairo_face() const { return cairo_face_; }

  PageFont(const PageFont&) = delete;
  PageFont& operator=(const PageFont&) = delete;

 private:
  PageFont() = default;
  std::string file_;
  std::string name_;
  std::array<Glyph, 256> glyphs_{};
  std::array<int, 4> bbox_{};
  cairo_font_face_t* cairo_face_ = nullptr;
};

// The cell of a character in font units (1000 to the em): the advance
// across, and the line of 1 em from 250 below the baseline to 750 above it.
inline constexpr int kCellWidthUnits = 600;
inline constexpr int kCellAboveBaseline = 750;
inline constexpr int kCellBelowBaseline = 250;

}  // namespace kirjuri
