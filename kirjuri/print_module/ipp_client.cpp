// The IPP client over libcups: sliced connects, requests whose waits a
// break or the user's stop ends, no reconnect behind our back, and the
// trust policy for ipps.
#include "kirjuri/print_module/ipp_client.h"

#include <poll.h>

#include <cstring>
#include <thread>

#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"

namespace kirjuri {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One try at connecting: a server that does not answer uses it up, and
// between tries the break and the stop are looked at.
constexpr int kConnectSlice = 250;  // ms
// libcups' timeout callback comes this often while it waits.
constexpr double kWaitSlice = 0.1;  // s

const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

struct CredentialsFree {
  void operator()(cups_array_t* c) const { httpFreeCredentials(c); }
};
using Credentials = std::unique_ptr<cups_array_t, CredentialsFree>;

// libcups' words for its last error; it has none after some successes.
std::string last_error_words() {
  const char* words = cupsLastErrorString();
  return words ? kit::last_line(words) : std::string();
}

std::string credentials_words(cups_array_t* creds) {
  char text[256] = "";
  httpCredentialsString(creds, text, sizeof text);
  return kit::last_line(text);
}

}  // namespace

IppClient::IppClient(const kit::BreakLook* brk, kit::StopLook* stop) : wait_(brk, stop) {
  // libcups would ask for a password on the terminal under the screen.
  cupsSetPasswordCB2(no_password, nullptr);
}

IppClient::~IppClient() { close(); }

void IppClient::close() {
  if (http_) httpClose(http_);
  http_ = nullptr;
}

void IppClient::end_wait_if_asked() {
  const kit::WaitEnd end = wait_.stopped();
  if (end == kit::WaitEnd::kDone) return;
  close();
  kit::throw_if_stopped(end);
}

int IppClient::keep_waiting(http_t*, void* me) {
  return static_cast<IppClient*>(me)->wait_.ended() == kit::WaitEnd::kDone;
}

std::string IppClient::trust_trouble(const std::string& host) {
  cups_array_t* copied = nullptr;
  if (httpCopyCredentials(http_, &copied) != 0 || !copied) {
    httpFreeCredentials(copied);
    return "the printer showed no credentials";
  }
  const Credentials creds(copied);
  // The policy of client.conf, with what was remembered of this printer.
  const http_trust_t trust = httpCredentialsGetTrust(creds.get(), host.c_str());
  const std::string why = last_error_words();
  const std::string shown = credentials_words(creds.get());
  cups_array_t* stored = nullptr;
  const bool remembered = httpLoadCredentials(nullptr, &stored, host.c_str()) == 0;
  httpFreeCredentials(stored);
  switch (trust) {
    case HTTP_TRUST_OK:
      // Trusted at first use: remembered, so that a change is seen next time.
      if (!remembered) httpSaveCredentials(nullptr, creds.get(), host.c_str());
      return {};
    case HTTP_TRUST_RENEWED:
      // Renewed by the same issuer: the new ones are remembered.
      httpSaveCredentials(nullptr, creds.get(), host.c_str());
      return {};
    case HTTP_TRUST_CHANGED:
      return "the printer's credentials changed since they were first trusted (" + shown + ")";
    case HTTP_TRUST_EXPIRED: return "the printer's credentials have expired (" + shown + ")";
    case HTTP_TRUST_INVALID:
    case HTTP_TRUST_UNKNOWN:
    default:
      if (remembered)
        return "the printer's credentials changed since they were first trusted, and the new ones are not "
               "trusted: " + why + " (" + shown + ")";
      return "the printer's credentials are not trusted: " + why + " (" + shown + ")";
  }
}

IppClient::Connection IppClient::connect(const IppServer& server, milliseconds patience) {
  if (http_) {
    // A connection the server closed while it was idle: libcups would
    // make it again on its own, in a wait nothing ends.
    pollfd p{httpGetFd(http_), POLLIN, 0};
    if (::poll(&p, 1, 0) != 0) close();
  }
  if (http_) return {};
  const Clock::time_point until = Clock::now() + patience;
  const http_encryption_t encryption = server.tls ? HTTP_ENCRYPTION_ALWAYS : cupsEncryption();
  for (;;) {
    end_wait_if_asked();
    int cancel = 0;
    const Clock::time_point tried = Clock::now();
    const int slice = static_cast<int>(std::min<long>(
        kConnectSlice, std::max<long>(1, std::chrono::ceil<milliseconds>(until - tried).count())));
    http_ = httpConnect2(server.host.c_str(), server.port, nullptr, AF_UNSPEC, encryption, 1, slice, &cancel);
    if (http_) break;
    // Only a server that does not answer uses up the slice.
    if (Clock::now() - tried < milliseconds(slice / 2)) return {Reach::kRefused, {}};
    if (Clock::now() >= until) return {Reach::kNoAnswer, {}};
  }
  httpSetTimeout(http_, kWaitSlice, keep_waiting, this);
  if (server.tls) {
    if (std::string why = trust_trouble(server.host); !why.empty()) {
      close();
      return {Reach::kUntrusted, why};
    }
  }
  return {};
}

IppClient::Answer IppClient::ask(ipp_t* request, const std::string& resource, int data_fd, milliseconds patience) {
  Answer a;
  if (!http_) {
    ippDelete(request);
    a.outcome = Outcome::kLost;
    a.message = "not connected";
    return a;
  }
  wait_.set_deadline(Clock::now() + patience);
  a.ipp.reset(data_fd >= 0 ? cupsDoIORequest(http_, request, resource.c_str(), data_fd, -1)
                           : cupsDoRequest(http_, request, resource.c_str()));
  a.status = cupsLastError();
  a.message = last_error_words();
  const bool timed_out = wait_.overdue();
  const http_status_t http_status = httpGetStatus(http_);
  if (!a.ipp) {
    // Whatever went wrong, the connection is not used again.
    close();
    end_wait_if_asked();
    a.outcome = http_status == HTTP_STATUS_NOT_FOUND ? Outcome::kNotFound
                : timed_out                          ? Outcome::kNoAnswer
                                                     : Outcome::kLost;
    // A connection the server closed leaves libcups no error of its own:
    // its words would be errno 0's.
    if (a.outcome == Outcome::kLost && (a.message.empty() || a.message == std::strerror(0)))
      a.message = "the connection was closed";
    return a;
  }
  // Answered: a stop or a break that came meanwhile is for the next wait,
  // so that a job the server took is known and can be taken back.
  return a;
}

std::string IppClient::default_destination(milliseconds patience, Answer& why) {
  if (!http_) {
    why.outcome = Outcome::kLost;
    return {};
  }
  wait_.set_deadline(Clock::now() + patience);
  const char* name = cupsGetDefault2(http_);
  why.status = cupsLastError();
  why.message = last_error_words();
  if (name && *name) return name;
  const bool timed_out = wait_.overdue();
  if (why.status >= IPP_STATUS_ERROR_BAD_REQUEST && why.status != IPP_STATUS_ERROR_NOT_FOUND) {
    close();
    end_wait_if_asked();
    why.outcome = timed_out ? Outcome::kNoAnswer : Outcome::kLost;
  }
  return {};
}

IppSides& ipp_clients() {
  static struct Clients : IppSides {
    std::unique_ptr<IppSide> side(const kit::BreakLook* brk, kit::StopLook* stop) override {
      return std::make_unique<IppClient>(brk, stop);
    }
  } clients;
  return clients;
}

}  // namespace kirjuri
