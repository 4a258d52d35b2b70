/*
 * Plays a queued script of key texts to whatever asks for keys. The script calls append keys and
 * markers to one queue, and poll(), wait() and wait_for() consume it from the front. Each of these
 * first runs request(), which may empty the queue, then handles the markers in front and leaves
 * the rest to take().
 */
#include "tests/support/scripted_keys.h"

#include "kit/model/break.h"

namespace testing_support {

namespace {
// Markers longer than any key text.
const std::string kBreakMarker = std::string("\0BRK", 4);
const std::string kPauseMarker = std::string("\0PSE", 4);
const std::string kTimeMarker = std::string("\0TIM", 4);
}  // namespace

ScriptedKeys& ScriptedKeys::type(const std::string& text) {
  for (char c : text) queue_.push_back(std::string(1, c));
  return *this;
}

ScriptedKeys& ScriptedKeys::key(const std::string& key_text) {
  queue_.push_back(key_text);
  return *this;
}

ScriptedKeys& ScriptedKeys::keyboard_break() {
  queue_.push_back(kBreakMarker);
  return *this;
}

ScriptedKeys& ScriptedKeys::pause() {
  queue_.push_back(kPauseMarker);
  return *this;
}

ScriptedKeys& ScriptedKeys::time_passes() {
  queue_.push_back(kTimeMarker);
  return *this;
}

void ScriptedKeys::request() {
  if (requested()) queue_.clear();
}

// Needs a non-empty queue, which the callers check after request().
std::string ScriptedKeys::take() {
  std::string k = std::move(queue_.front());
  queue_.pop_front();
  if (k == kBreakMarker) {
    taken("");
    if (brk_) brk_->raise(kit::BreakKind::kKeyboard);
    return "";
  }
  taken(k);
  return k;
}

std::string ScriptedKeys::poll() {
  ++polls_;
  request();
  // The marker stays in front, so repeated polls find nothing until a wait removes it.
  if (queue_.empty() || queue_.front() == kPauseMarker || queue_.front() == kTimeMarker) return "";
  return take();
}

std::string ScriptedKeys::wait() {
  request();
  while (!queue_.empty() && (queue_.front() == kPauseMarker || queue_.front() == kTimeMarker)) queue_.pop_front();
  if (queue_.empty()) throw ScriptExhausted();
  return take();
}

std::string ScriptedKeys::wait_for(std::chrono::milliseconds) {
  request();
  while (!queue_.empty() && queue_.front() == kPauseMarker) queue_.pop_front();
  // With pause, time_passes and a key queued, the first call returns empty and the second the key.
  if (!queue_.empty() && queue_.front() == kTimeMarker) {
    queue_.pop_front();
    return "";
  }
  if (queue_.empty()) throw ScriptExhausted();
  return take();
}

}  // namespace testing_support
