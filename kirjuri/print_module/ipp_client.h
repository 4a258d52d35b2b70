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

#include "kirjuri/print_module/ipp_side.h"
#include "kit/system/waiter.h"

namespace kirjuri {

class IppClient final : public IppSide {
 public:
  // `brk` and `stop` (either may be null) end every wait.
  IppClient(const kit::BreakLook* brk, kit::StopLook* stop);
  ~IppClient() override;
  IppClient(const IppClient&) = delete;
  IppClient& operator=(const IppClient&) = delete;

  Connection connect(const IppServer& server, std::chrono::milliseconds patience) override;
  Answer ask(ipp_t* request, const std::string& resource, int data_fd, std::chrono::milliseconds patience) override;
  // cupsGetDefault2.
  std::string default_destination(std::chrono::milliseconds patience, Answer& why) override;
  void close() override;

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

// The IPP clients, as the print server's sink makes its sides.
IppSides& ipp_clients();

}  // namespace kirjuri
