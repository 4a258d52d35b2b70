/*
 * Writes each page as one section of a PDF file and keeps the page tree balanced while it grows.
 * PdfPageTree::add_page takes new object numbers, hangs the page into the right edge of the tree,
 * and passes the changed objects to a Section, which notes their offsets and closes with the
 * cross-reference table. The byte count, the next number and the last table's position carry over
 * to the next call, so every returned string has to follow the one before it in the file.
 */
#include "kirjuri/pages/pdf_page_tree.h"

#include <algorithm>

namespace kirjuri {
namespace {

constexpr std::size_t kFanOut = 32;
constexpr int kCatalog = 1;

std::string ref(int object) { return std::to_string(object) + " 0 R"; }

// `value` as `width` decimal digits, zeros in front.
void zero_padded(std::string& out, std::size_t value, int width) {
  // Room for 20 digits, so width must not exceed that.
  char digits[20];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

// The objects of one section and where each begins, then its
// cross-reference section and trailer.
class Section {
 public:
  Section(std::string& out, std::size_t base) : out_(out), base_(base) {}
  void object(int number, std::string_view body) {
    // Noted before the object's text is added; base_ is the length of all earlier sections, which
    // makes the offset count from the start of the file.
    offsets_.emplace_back(number, base_ + out_.size());
    out_ += std::to_string(number);
    out_ += " 0 obj\n";
    out_ += body;
    out_ += "\nendobj\n";
  }
  // Returns where the cross-reference section begins.
  std::size_t finish(int size, std::size_t previous, bool first) {
    // Objects arrive in writing order, but the table lists runs of consecutive numbers. A second
    // page after six reserved objects writes 10, 11 and 9, which become the one run "9 3".
    std::sort(offsets_.begin(), offsets_.end());
    const std::size_t xref = base_ + out_.size();
    out_ += "xref\n";
    if (first) offsets_.insert(offsets_.begin(), {0, 0});
    for (std::size_t i = 0; i < offsets_.size();) {
      std::size_t j = i + 1;
      while (j < offsets_.size() && offsets_[j].first == offsets_[j - 1].first + 1) ++j;
      out_ += std::to_string(offsets_[i].first) + " " + std::to_string(j - i) + "\n";
      for (std::size_t k = i; k < j; ++k) {
        if (offsets_[k].first == 0) {
          out_ += "0000000000 65535 f\r\n";
        } else {
          // Every entry must be exactly 20 bytes, line end included, since readers compute an
          // entry's place from its index.
          zero_padded(out_, offsets_[k].second, 10);
          out_ += " 00000 n\r\n";
        }
      }
      i = j;
    }
    out_ += "trailer\n<< /Size " + std::to_string(size) + " /Root " + ref(kCatalog);
    if (!first) out_ += " /Prev " + std::to_string(previous);
    out_ += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return xref;
  }

 private:
  std::string& out_;
  std::size_t base_;
  std::vector<std::pair<int, std::size_t>> offsets_;
};

}  // namespace

PdfPageTree::PdfPageTree(int reserved) : first_page_object_(reserved + 1), next_object_(reserved + 1) {}

std::string PdfPageTree::add_page(std::string_view header, const std::vector<Object>& own,
                                  std::string_view page_entries, std::string_view contents) {
  std::string out;
  const bool first = pages_ == 0;
  Section section(out, length_);
  if (first) {
    out += header;
    next_object_ = first_page_object_;
    for (const auto& [number, body] : own) section.object(number, body);
  }
  const int page_object = next_object_++;
  const int contents_object = next_object_++;

  // The page joins the leaf at the right edge; a full node gets a new
  // sibling, and a full top a new top above it.
  const int old_top = right_.empty() ? 0 : right_.back().object;
  // Full former tops that are written once more, because they had no parent until now.
  std::vector<Node> retired;
  int kid = page_object;
  // Works like a carry in addition. For page 33 the only leaf is full: a new top takes it as first
  // child, a new leaf takes the page, and at the next level the top takes the new leaf.
  for (std::size_t level = 0;; ++level) {
    if (level == right_.size()) {
      right_.push_back({next_object_++, 0, {kid}, 0});
      break;
    }
    if (right_[level].kids.size() < kFanOut) {
      right_[level].kids.push_back(kid);
      break;
    }
    // A full node below the top already has its parent in the file and changes no more, so it is
    // dropped without being rewritten.
    if (level + 1 == right_.size()) {
      // The new top starts with the old one's count, 32 in that case; the page itself is added
      // below, once per level.
      right_.push_back({next_object_++, 0, {right_[level].object}, right_[level].count});
      right_[level].parent = right_.back().object;
      retired.push_back(right_[level]);  // it has a parent now
    }
    right_[level] = {next_object_++, 0, {kid}, 0};
    kid = right_[level].object;
  }
  for (std::size_t level = 0; level < right_.size(); ++level) {
    ++right_[level].count;
    right_[level].parent = level + 1 < right_.size() ? right_[level + 1].object : 0;
  }
  ++pages_;

  auto node_body = [](const Node& n) {
    std::string s = "<< /Type /Pages /Kids [";
    for (std::size_t i = 0; i < n.kids.size(); ++i) s += (i ? " " : "") + ref(n.kids[i]);
    s += "] /Count " + std::to_string(n.count);
    if (n.parent) s += " /Parent " + ref(n.parent);
    return s + " >>";
  };
  std::string page = "<< /Type /Page /Parent " + ref(right_[0].object) + " ";
  page += page_entries;
  page += " /Contents " + ref(contents_object) + " >>";
  section.object(page_object, page);
  section.object(contents_object, contents);
  for (const Node& n : retired) section.object(n.object, node_body(n));
  for (const Node& n : right_) section.object(n.object, node_body(n));
  // Besides the first page, the top changes only when all levels are full, as at pages 33 and
  // 1025.
  if (first || right_.back().object != old_top)
    section.object(kCatalog, "<< /Type /Catalog /Pages " + ref(right_.back().object) + " >>");
  // Numbers are given without gaps, so the next free one is the Size the trailer needs.
  last_xref_ = section.finish(next_object_, last_xref_, first);
  length_ += out.size();
  return out;
}

}  // namespace kirjuri
