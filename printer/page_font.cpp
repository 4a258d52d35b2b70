/*
 * Reads a monospace font file into memory, opens it with FreeType and measures one glyph for each
 * of the 256 byte values of the code page. A step that fails throws, so a caller gets either a
 * whole read-only font or none. The file's bytes and the FreeType handles live in the font object,
 * whose destructor closes the handles.
 */
#include "printer/page_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kit/model/cp437.h"

namespace kirjuri {

// The face is closed first: closing the library frees its faces too, and the other order would
// free this one twice. A load that throws part way also ends here, perhaps with a handle still
// null.
PageFont::~PageFont() {
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::shared_ptr<const PageFont> PageFont::load(const std::string& path) {
  std::shared_ptr<PageFont> font(new PageFont);
  std::ifstream in(path, std::ios::binary);
  font->file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("cannot read the font " + path);
  if (font->file_.empty()) throw std::runtime_error("the font " + path + " is missing (Debian package fonts-urw-base35)");
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
  font->library_ = library;
  const auto* data = reinterpret_cast<const FT_Byte*>(font->file_.data());
  // FreeType keeps reading from these bytes and makes no copy, so file_ must stay as it is while
  // the face is open.
  if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(font->file_.size()), 0, &font->face_) != 0)
    throw std::runtime_error("the font " + path + " cannot be read");
  FT_Face face = font->face_;
  const char* ps_name = FT_Get_Postscript_Name(face);
  if (face->units_per_EM != 1000 || !FT_IS_FIXED_WIDTH(face) || !FT_HAS_GLYPH_NAMES(face) || !ps_name)
    throw std::runtime_error("the font " + path + " is not the monospace font of 1000 units an em expected");
  font->name_ = ps_name;
  font->bbox_ = {0, 0, 0, 0};
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& g = font->glyphs_[byte];
    const char32_t cp = kit::glyph(static_cast<unsigned char>(byte));
    g.index = FT_Get_Char_Index(face, cp);
    // Index 0 is the font's missing glyph; a character the font lacks is shown as a question mark
    // instead.
    if (g.index == 0) g.index = FT_Get_Char_Index(face, U'?');
    // Unscaled loading gives font units, so no size has to be set and the 0.6 em below is 600 of
    // the 1000 units.
    if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_SCALE) != 0)
      throw std::runtime_error("the font " + path + " has a glyph that cannot be loaded");
    if (face->glyph->advance.x != kCellWidthUnits)
      throw std::runtime_error("the font " + path + " does not advance 0.6 em for every glyph");
    char name[64] = {};
    FT_Get_Glyph_Name(face, g.index, name, sizeof name);
    g.name = name;
    if (face->glyph->outline.n_points == 0) continue;
    FT_BBox box;
    // The control box takes in the curves' control points: it may be larger than the ink but not
    // smaller, so a glyph that sticks out of its cell is not missed.
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    g.overhangs = box.xMin < 0 || box.xMax > kCellWidthUnits || box.yMin < -kCellBelowBaseline ||
                  box.yMax > kCellAboveBaseline;
    font->bbox_ = {std::min<int>(font->bbox_[0], box.xMin), std::min<int>(font->bbox_[1], box.yMin),
                   std::max<int>(font->bbox_[2], box.xMax), std::max<int>(font->bbox_[3], box.yMax)};
  }
  return font;
}

}  // namespace kirjuri
