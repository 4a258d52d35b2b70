// The pages of a PWG raster file as a printer reads them, with libcups'
// raster API, for the print server tests (print_server_e2e.py):
//
//   pwg_pages FILE PREFIX
//
// writes each page's pixels as PREFIX-N.pgm (8-bit grey, 0 black; a page
// of any other kind is no PGM) and says on stdout, one line a page:
//
//   page N WIDTH HEIGHT X_DPI Y_DPI COLOR_SPACE BITS_PER_PIXEL PAGE_WIDTH PAGE_HEIGHT
//
// with the page's size in points. The exit status is 1 when the file is no
// PWG raster or ends inside a page.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pwg_pages FILE PREFIX\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  if (!raster) {
    std::fprintf(stderr, "%s: no raster stream\n", argv[1]);
    return 1;
  }
  cups_page_header2_t h;
  int pages = 0, status = 0;
  while (cupsRasterReadHeader2(raster, &h)) {
    ++pages;
    std::printf("page %d %u %u %u %u %d %u %u %u\n", pages, h.cupsWidth, h.cupsHeight, h.HWResolution[0],
                h.HWResolution[1], static_cast<int>(h.cupsColorSpace), h.cupsBitsPerPixel, h.PageSize[0],
                h.PageSize[1]);
    const bool grey = h.cupsBitsPerPixel == 8 && h.cupsColorSpace == CUPS_CSPACE_SW;
    std::FILE* out = nullptr;
    if (grey) {
      const std::string name = std::string(argv[2]) + "-" + std::to_string(pages) + ".pgm";
      out = std::fopen(name.c_str(), "wb");
      if (out) std::fprintf(out, "P5\n%u %u\n255\n", h.cupsWidth, h.cupsHeight);
    }
    std::vector<unsigned char> row(h.cupsBytesPerLine);
    for (unsigned y = 0; y < h.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, row.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) {
        std::fprintf(stderr, "%s: page %d ends at row %u\n", argv[1], pages, y);
        status = 1;
        break;
      }
      if (out) std::fwrite(row.data(), 1, h.cupsWidth, out);
    }
    if (out && std::fclose(out) != 0) status = 1;
    if (status) break;
  }
  cupsRasterClose(raster);
  ::close(fd);
  if (!pages) {
    std::fprintf(stderr, "%s: no page\n", argv[1]);
    return 1;
  }
  return status;
}
