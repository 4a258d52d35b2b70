// The print server's IPP client: one connection, requests answered within
// a patience, and every wait cut into slices that a break or the user's
// stop ends.
//
// libcups would reconnect a connection that failed on its own, in a wait
// of 30 s that nothing ends (httpReconnect2 from cupsSendRequest). So a
// request that got no answer closes the connection, a connection that the
// server closed while idle is closed here too, and every connection is
// made here, slice by slice, within the patience of the request it serves.
//
// An ipps:// printer's credentials follow CUPS's own trust policy
// (client.conf: TrustOnFirstUse, AllowAnyRoot, AllowExpiredCerts,
// ValidateCerts): the credentials are remembered at first use where CUPS
// keeps them (~/.cups/ssl, or its own ssl folder for root), and a printer
// whose credentials changed since, or that the policy does not trust, is
// refused with the cause.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <string>

#include "kit/system/waiter.h"

namespace kirjuri {

struct IppFree {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

// Where the client connects.
struct IppServer {
  std::string host;  // a name, an address, or a local socket's path
  int port = 0;
  bool tls = false;  // ipps: encrypted, its credentials checked
  // "HOST:PORT", or the socket's path.
  std::string words() const;
};

class IppClient {
 public:
  // `brk` and `stop` (either may be null) end every wait.
  IppClient(const kit::BreakLook* brk, kit::StopLook* stop);
  ~IppClient();
  IppClient(const IppClient&) = delete;
  IppClient& operator=(const IppClient&) = delete;

  enum class Reach {
    kConnected,
    kRefused,    // at once: refused, no such socket, no such host
    kNoAnswer,   // nothing within the patience
    kUntrusted,  // ipps whose credentials the trust policy refuses
  };
  struct Connection {
    Reach reach = Reach::kConnected;
    std::string why;  // the credentials' trouble of kUntrusted
  };
  // Connected already, or connects within `patience`. A break throws
  // kit::BreakOutcome, the user's stop Failure 99.
  Connection connect(const IppServer& server, std::chrono::milliseconds patience);

  enum class Outcome {
    kAnswered,  // an IPP response, of `status`
    kNoAnswer,  // none within the patience
    kLost,      // the connection failed
    kNotFound,  // HTTP 404: nothing at that resource
  };
  struct Answer {
    Outcome outcome = Outcome::kAnswered;
    Ipp ipp;
    int status = 0;       // the IPP status, or libcups' last error
    std::string message;  // its words, safe to print
  };
  // Sends `request` (taken over) to `resource` of the connected server, with
  // the document on `data_fd` (none: -1), and reads the answer within
  // `patience`. Anything but an answer closes the connection. A break
  // throws kit::BreakOutcome, the user's stop Failure 99, both after
  // closing it.
  Answer ask(ipp_t* request, const std::string& resource, int data_fd, std::chrono::milliseconds patience);

  // The CUPS server's default destination (cupsGetDefault2: the user's
  // lpoptions, then the server's), answered within `patience`; empty when
  // there is none or no answer, with libcups' status and words in `why`.
  std::string default_destination(std::chrono::milliseconds patience, Answer& why);

  bool connected() const { return http_ != nullptr; }
  void close();

 private:
  static int keep_waiting(http_t*, void* me);
  // A break or the user's stop closes the connection and throws
  // (kit::throw_if_stopped); returns when neither came.
  void end_wait_if_asked();
  std::string trust_trouble(const std::string& host);

  // The break, the user's stop and the deadline of the request at hand.
  kit::Waiter wait_;
  http_t* http_ = nullptr;
};

}  // namespace kirjuri
