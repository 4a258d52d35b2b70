// The seam between the print server's sink and the IPP it speaks: a side
// connects to a server and asks it one request at a time, each answered
// within a patience, with an outcome. The real side is the IPP client over
// libcups (ipp_client.h); the tests give the sink a print server of their
// own behind the same calls.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <string>

namespace kit {
class BreakLook;
class StopLook;
}  // namespace kit

namespace kirjuri {

struct IppFree {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

// Where a side connects.
struct IppServer {
  std::string host;  // a name, an address, or a local socket's path
  int port = 0;
  bool tls = false;  // ipps: encrypted, its credentials checked
  // "HOST:PORT", or the socket's path.
  std::string words() const { return host[0] == '/' ? host : host + ":" + std::to_string(port); }
};

class IppSide {
 public:
  virtual ~IppSide() = default;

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
  virtual Connection connect(const IppServer& server, std::chrono::milliseconds patience) = 0;

  enum class Outcome {
    kAnswered,  // an IPP response, of `status`
    kNoAnswer,  // none within the patience
    kLost,      // the connection failed
    kNotFound,  // HTTP 404: nothing at that resource
  };
  struct Answer {
    Outcome outcome = Outcome::kAnswered;
    Ipp ipp;
    int status = 0;       // the IPP status, or the side's last error
    std::string message;  // its words, safe to print
  };
  // Sends `request` (taken over) to `resource` of the connected server, with
  // the document on `data_fd` (none: -1), and reads the answer within
  // `patience`. Anything but an answer closes the connection. A break
  // throws kit::BreakOutcome, the user's stop Failure 99, both after
  // closing it; one that comes while the answer is read is for the next
  // wait, so that a job the server took is known.
  virtual Answer ask(ipp_t* request, const std::string& resource, int data_fd, std::chrono::milliseconds patience) = 0;

  // The CUPS server's default destination (the user's lpoptions, then the
  // server's), answered within `patience`; empty when there is none or no
  // answer, with the status and words in `why`.
  virtual std::string default_destination(std::chrono::milliseconds patience, Answer& why) = 0;

  virtual void close() = 0;
};

// What makes the sides a print server's sink speaks through: one to its
// destination, another to the printer behind a raw queue; each ends its
// waits on `brk` and `stop` (either may be null).
class IppSides {
 public:
  virtual ~IppSides() = default;
  virtual std::unique_ptr<IppSide> side(const kit::BreakLook* brk, kit::StopLook* stop) = 0;
};

}  // namespace kirjuri
