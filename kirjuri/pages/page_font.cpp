/*
 * Loads the pages' monospace font, refuses one that does not fit the character grid, and works out
 * for each code page 437 byte which glyph to draw and whether to clip it. The file is read as
 * bytes for embedding and opened again through FreeType, whose face then passes to cairo. Glyph
 * metrics are taken in unscaled font units, so they compare directly with the cell constants.
 */
#include "kirjuri/pages/page_font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kit/model/cp437.h"

namespace kirjuri {

namespace {

// One FreeType library for the program's faces (it must outlive every face,
// and cairo may keep one until the end).
FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("FreeType does not start");
    return l;
  }();
  return library;
}

// Cairo tells user data apart by the key's address, so its contents do not matter.
const cairo_user_data_key_t kFaceKey{};

}  // namespace

PageFont::~PageFont() {
  if (cairo_face_) cairo_font_face_destroy(cairo_face_);
}

std::shared_ptr<const PageFont> PageFont::load(const std::string& path) {
  std::shared_ptr<PageFont> font(new PageFont);
  std::ifstream in(path, std::ios::binary);
  font->file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("cannot read the font " + path);
  if (font->file_.empty()) throw std::runtime_error("the font " + path + " is missing (Debian package fonts-urw-base35)");
  FT_Face face = nullptr;
  if (FT_New_Face(freetype(), path.c_str(), 0, &face) != 0)
    throw std::runtime_error("the font " + path + " cannot be read");
  // From here on cairo's face owns the FreeType face.
  font->cairo_face_ = cairo_ft_font_face_create_for_ft_face(face, 0);
  // The callback frees the FreeType face when cairo drops its own. If it cannot be attached, the
  // branch frees both by hand, cairo's first, and clears the pointer so that the destructor does
  // not release it again.
  if (cairo_font_face_set_user_data(font->cairo_face_, &kFaceKey, face,
                                    [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); }) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(font->cairo_face_);
    font->cairo_face_ = nullptr;
    FT_Done_Face(face);
    throw std::bad_alloc();
  }
  const char* ps_name = FT_Get_Postscript_Name(face);
  if (face->units_per_EM != 1000 || !FT_IS_FIXED_WIDTH(face) || !FT_HAS_GLYPH_NAMES(face) || !ps_name)
    throw std::runtime_error("the font " + path + " is not the monospace font of 1000 units an em expected");
  font->name_ = ps_name;
  font->bbox_ = {0, 0, 0, 0};
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& g = font->glyphs_[byte];
    const char32_t cp = kit::glyph(static_cast<unsigned char>(byte));
    g.index = FT_Get_Char_Index(face, cp);
    // Index 0 is the missing glyph, so a question mark is drawn instead.
    if (g.index == 0) g.index = FT_Get_Char_Index(face, U'?');
    if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_SCALE) != 0)
      throw std::runtime_error("the font " + path + " has a glyph that cannot be loaded");
    // 600 of 1000 units at 12 pt make the 7.2 pt of a column; any other advance would leave the
    // grid.
    if (face->glyph->advance.x != kCellWidthUnits)
      throw std::runtime_error("the font " + path + " does not advance 0.6 em for every glyph");
    char name[64] = {};
    FT_Get_Glyph_Name(face, g.index, name, sizeof name);
    g.name = name;
    // Blanks have no outline: they are not clipped and do not widen the font's box.
    if (face->glyph->outline.n_points == 0) continue;
    FT_BBox box;
    // The control box includes the curves' control points, so it can exceed the ink but not fall
    // short of it; at worst a glyph is clipped without need.
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    g.overhangs = box.xMin < 0 || box.xMax > kCellWidthUnits || box.yMin < -kCellBelowBaseline ||
                  box.yMax > kCellAboveBaseline;
    font->bbox_ = {std::min<int>(font->bbox_[0], box.xMin), std::min<int>(font->bbox_[1], box.yMin),
                   std::max<int>(font->bbox_[2], box.xMax), std::max<int>(font->bbox_[3], box.yMax)};
  }
  return font;
}

}  // namespace kirjuri
