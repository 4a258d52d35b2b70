// kirjuri's printer channel: the kit's channel over a sink that is told,
// before each form, what the form is (kirjuri/pages/form_facts.h), so that
// a destination that draws pages knows the paper, the alignment page and
// the reference. The raw destinations take the bytes alone.
#pragma once

#include "kirjuri/pages/form_facts.h"
#include "kit/channels/printer_channel.h"

namespace kirjuri {

// A byte sink of kirjuri's printer.
class FormSink : public kit::ByteSink {
 public:
  // What the next form is. The raw destinations need nothing of it; a
  // destination that draws pages keeps it for the form's write.
  virtual void next_form(const FormFacts&) {}
};

class FormChannel : public kit::PrinterChannel {
 public:
  explicit FormChannel(FormSink& sink) : kit::PrinterChannel(sink), sink_(sink) {}

  // Tells the sink what the form that begins now is. Writes no byte.
  void begin_form(const FormFacts& facts) { sink_.next_form(facts); }

 private:
  FormSink& sink_;
};

}  // namespace kirjuri
