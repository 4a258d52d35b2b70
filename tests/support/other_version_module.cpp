// A print module of another version, which kirjuri must refuse before it
// calls anything of it.
#include "kirjuri/destinations/print_module.h"

namespace {
const kirjuri_print_module kOther = {KIRJURI_PRINT_INTERFACE, "0.0.0", nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

extern "C" const kirjuri_print_module* kirjuri_print_entry(void) { return &kOther; }
