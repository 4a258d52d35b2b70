// kirjuri's pages without a terminal: `forms` forms of form type 1 (72
// lines, the reference on line 30 behind 40 blanks, the bank barcode of the
// account) through the form page output and the printer channel, either to
// the PDF file destination (one incremental update a form), as one PDF
// document a form (what a print server's job gets), or drawn as PWG raster
// pages at a resolution (each page's bytes counted, then dropped).
// Prints one JSON line: the forms, the bytes, and the CPU and wall time of
// the loop. bench/pages_run.py runs it.
//
//   pages_bench pdf FILE [FORMS]
//   pages_bench jobs FILE|- [FORMS]   (FILE: the first form's document)
//   pages_bench raster DPI [FORMS]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kirjuri/printer/form_channel.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/payments/bank_barcode.h"
#include "kirjuri/form_page.h"
#include "kirjuri/pages/page_font.h"
#include "kirjuri/print_module/pdf_file_sink.h"

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A sink that makes every form a page of its own, a PWG raster page at a
// resolution or (dpi 0) a PDF document, and keeps only its size.
class PageCounter : public kirjuri::FormSink {
 public:
  PageCounter(kirjuri::FormPages& pages, int dpi) : pages_(pages), dpi_(dpi) {}
  void open() override {}
  void close() override {}
  void next_form(const kirjuri::FormFacts& f) override { facts_ = f; }
  void write(std::string_view bytes) override {
    const std::string page = dpi_ ? pages_.pwg_raster(facts_, bytes, dpi_, dpi_) : pages_.pdf(facts_, bytes);
    if (total == 0) first = page;
    total += page.size();
  }
  std::size_t total = 0;
  std::string first;

 private:
  kirjuri::FormPages& pages_;
  int dpi_;
  kirjuri::FormFacts facts_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc < 3 ? "" : argv[1];
  if (mode != "pdf" && mode != "jobs" && mode != "raster") {
    std::fprintf(stderr, "usage: pages_bench pdf FILE [FORMS] | pages_bench jobs FILE|- [FORMS] | pages_bench raster DPI [FORMS]\n");
    return 2;
  }
  const bool pdf = mode == "pdf";
  const long forms = argc > 3 ? std::atol(argv[3]) : 10000;
  const auto font = kirjuri::PageFont::load();
  const kirjuri::PageSettings settings{0, 0, *kit::finnish_account("FI79 4405 2020 0360 82")};
  kit::FailureCauses causes;
  kirjuri::PdfFileSink file(pdf ? argv[2] : "/dev/null", font, settings, {nullptr, &causes});
  kirjuri::FormPages pages(font, settings);
  PageCounter raster(pages, mode == "raster" ? std::atoi(argv[2]) : 0);
  kirjuri::FormSink& sink = pdf ? static_cast<kirjuri::FormSink&>(file) : raster;
  kirjuri::FormChannel printer(sink);
  // Seven-digit references with their 7-3-1 check digits: every form has
  // its barcode.
  const auto reference_of = [](long i) {
    const std::string base = std::to_string(100000 + i % 900000);
    int sum = 0;
    for (std::size_t k = 0; k < base.size(); ++k) sum += (base[base.size() - 1 - k] - '0') * "\7\3\1"[k % 3];
    return base + static_cast<char>('0' + (10 - sum % 10) % 10);
  };
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds();
  try {
    for (long i = 0; i < forms; ++i) kirjuri::form_page(printer, reference_of(i), "30", "40", *kirjuri::form_type(1), kirjuri::FormMode::kNormal);
    printer.close();
  } catch (const kit::Failure& f) {
    for (const std::string& cause : causes.lines()) std::fprintf(stderr, "pages_bench: %s\n", cause.c_str());
    std::fprintf(stderr, "pages_bench: failure %d\n", f.number);
    return 1;
  }
  const double cpu_used = cpu_seconds() - cpu;
  const double wall_used = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  if (mode == "jobs" && std::string_view(argv[2]) != "-") {
    if (FILE* f = std::fopen(argv[2], "wb")) {
      std::fwrite(raster.first.data(), 1, raster.first.size(), f);
      std::fclose(f);
    }
  }
  std::printf("{\"forms\": %ld, \"bytes\": %zu, \"cpu_seconds\": %.6f, \"wall_seconds\": %.6f}\n", forms,
              pdf ? file.written() : raster.total, cpu_used, wall_used);
  return 0;
}
