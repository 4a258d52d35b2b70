// A printer sink for tests: keeps every byte and every call, and can fail the
// n-th call with a chosen failure number.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/failure.h"
#include "kirjuri/printer/form_channel.h"

namespace testing_support {

class CapturingSink : public kirjuri::FormSink {
 public:
  // Make call number `call` (counted from 1 over open, write and close
  // together) throw Failure{number} instead of doing its work; a failing
  // write first takes the first `kept` of its bytes, as a printer that
  // stops in the middle of a form.
  void fail_call(int call, int number, std::size_t kept = 0) {
    fail_at_ = call;
    fail_number_ = number;
    kept_ = kept;
  }

  void open() override {
    record("open");
    open_ = true;
  }
  void write(std::string_view bytes) override {
    if (failing_next()) bytes_ += bytes.substr(0, kept_);
    record("write");
    bytes_ += bytes;
    writes.emplace_back(bytes);
  }
  void close() override {
    record("close");
    open_ = false;
  }
  void next_form(const kirjuri::FormFacts& f) override { facts.push_back(f); }

  void cancel() noexcept override { cancels.push_back(writes.size()); }
  // The printer side's words, one a call, the last one kept; none: the
  // sink confirms nothing, as a device.
  kit::PrinterSide settle(std::chrono::milliseconds budget) noexcept override {
    settles.push_back(budget);
    if (sides.empty()) return {};
    kit::PrinterSide side = sides.front();
    if (sides.size() > 1) sides.pop_front();
    return side;
  }

  const std::string& bytes() const { return bytes_; }
  bool is_open() const { return open_; }

  std::vector<std::string> calls;   // "open", "write", "close", failed ones too
  std::vector<std::string> writes;  // the bytes of each successful write
  std::vector<std::size_t> cancels; // at each cancel, the successful writes before it
  std::vector<kirjuri::FormFacts> facts;  // what each form said it is, in order
  std::deque<kit::PrinterSide> sides;  // what settle() answers, in turn
  std::vector<std::chrono::milliseconds> settles;  // the budget of each settle()

 private:
  bool failing_next() const { return static_cast<int>(calls.size()) + 1 == fail_at_; }
  void record(const char* name) {
    calls.emplace_back(name);
    if (static_cast<int>(calls.size()) == fail_at_) throw kit::Failure{fail_number_};
  }

  std::string bytes_;
  bool open_ = false;
  int fail_at_ = 0;
  int fail_number_ = 0;
  std::size_t kept_ = 0;
};

}  // namespace testing_support
