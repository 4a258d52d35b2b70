// The PDF writer's numbers against printf's "%.3f" (trailing zeros and a
// lone point dropped, a rounded-away minus zero written 0): a table of
// negatives, ties and near-ties of the binary values, zero and large
// values, then a sweep of the lengths a page has.
#include "kirjuri/pages/pdf_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printed(double v) {
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.3f", v);
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  std::string s(buf, static_cast<std::size_t>(n));
  if (s == "-0") s = "0";
  return s + " ";
}

std::string ours(double v) {
  std::string s;
  kirjuri::append_pdf_number(s, v);
  return s;
}

TEST(PdfNumber, WritesWhatPrintfWrites) {
  const double cases[] = {
      0, -0.0, 1, -1, 12, 0.5, -0.5, 7.2, 841.8897637795276, 595.2755905511812, 864, 288,
      // Ties and near-ties: 0.0005 is a little above its decimal, 0.0625
      // and 0.1875 are exact ties that go to the even digit, 2.0005 a
      // little below.
      0.0005, -0.0005, 0.0015, 0.0025, 0.0625, -0.0625, 0.1875, 2.0005, 1.0005, 2.6675, 1e-3, 4e-4, -4e-4,
      0.00049999999999999999, 0.9995, -0.9995, 9.9995, 99.9995, 0.001, 0.999, 1.23456789,
      std::nextafter(0.0005, 0.0), std::nextafter(0.0005, 1.0), std::nextafter(0.0625, 0.0),
      std::nextafter(0.0625, 1.0),
      // Large and tiny.
      1e6, -1e6, 123456789.0125, 4503599627370496.5, 1e15 + 0.0625, 9007199254740993.0, 1e17, 1.8e19,
      0x1p64 - 4096, 0x1p64, -0x1p64, 1e300, std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(), 1e-300,
  };
  for (const double v : cases) EXPECT_EQ(ours(v), printed(v)) << "for " << std::hexfloat << v;
}

TEST(PdfNumber, EveryLengthOfAPageAsPrintfWritesIt) {
  // Positions and sizes of pages up to 12 in, with and without an offset,
  // and thousandths and half-thousandths that lie on the rounding edges.
  std::mt19937_64 random(20270101);
  std::uniform_real_distribution<double> length(-1000, 1000);
  for (int i = 0; i < 200000; ++i) {
    const double v = length(random);
    ASSERT_EQ(ours(v), printed(v)) << std::hexfloat << v;
  }
  for (int k = -2000000; k <= 2000000; k += 7) {
    const double edge = (k + 0.5) / 1000;
    ASSERT_EQ(ours(edge), printed(edge)) << std::hexfloat << edge;
    ASSERT_EQ(ours(k / 1000.0), printed(k / 1000.0)) << k;
    ASSERT_EQ(ours(k * 0.72), printed(k * 0.72)) << k;
  }
}

}  // namespace
