/*
 * Works out where a print destination is reached and builds the IPP requests sent there. A printer
 * given by its URI gets server, resource and printer URI from locate() alone; for a CUPS queue,
 * locate() gives the server only, and resolve_queue() must supply the other two before a request
 * is built. The builders all start from request() and return a new message, which ask() takes
 * over.
 */
#include "kirjuri/print_module/server_link.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace kirjuri {
namespace {

// `request` asking for the attributes `wanted` only.
ipp_t* asking_for(ipp_t* request, std::initializer_list<const char*> wanted) {
  // The strings are copied into the request, so the caller's temporary list may end with the call.
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(wanted.size()), nullptr, std::data(wanted));
  return request;
}

}  // namespace

ServerLink::ServerLink(const Destination& destination, std::unique_ptr<IppSide> side)
    : kind_(destination.kind), name_(destination.target), side_(std::move(side)) {}

bool ServerLink::locate() {
  // Once found, the server is kept, so TakingBack can call this at every round. A failed parse
  // leaves the host empty and the next call tries again.
  if (!server_.host.empty()) return true;
  if (direct()) {
    char scheme[32], user[256], hostname[256], resource[1024];
    int port = 0;
    // Errors lie below HTTP_URI_STATUS_OK; mere warnings, such as a missing resource, lie above it
    // and pass. An empty host is refused separately, since it also marks a server not yet located.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, name_.c_str(), scheme, sizeof scheme, user, sizeof user, hostname,
                        sizeof hostname, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        hostname[0] == '\0')
      return false;
    server_ = {hostname, port, std::strcmp(scheme, "ipps") == 0};
    resource_ = resource;
    uri_ = name_;
  } else {
    server_ = {cupsServer(), ippPort(), false};
  }
  return true;
}

bool ServerLink::resolve_queue(const std::string& name) {
  // An empty name keeps the one from the setting; the CUPS default has none there, so it fails
  // below until its queue is passed in.
  if (!name.empty()) name_ = name;
  if (direct()) return true;
  char uri[1024];
  if (name_.empty() || httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                                        "/printers/%s", name_.c_str()) < HTTP_URI_STATUS_OK)
    return false;
  uri_ = uri;
  // Cut from the assembled URI, so that both carry the same escaping: queue "a b" gives
  // /printers/a%20b.
  resource_ = uri_.substr(uri_.find("/printers/"));
  return true;
}

ipp_t* ServerLink::request(int op) const {
  ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(op));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

ipp_t* ServerLink::print_job(const std::string& name, bool held, const PrintWay& way, const PaperSize& paper) const {
  ipp_t* request = this->request(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, way.format.c_str());
  if (held) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
  if (way.pages.kind != PageFormat::Kind::kNone) {
    // The page as it is: its own size as the media, nothing fitted, scaled
    // or centred.
    ipp_t* size = ippNew();
    // IPP counts these dimensions in hundredths of a millimetre: A4 is 21000 by 29700.
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", paper.width);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", paper.height);
    ipp_t* media = ippNew();
    ippAddCollection(media, IPP_TAG_ZERO, "media-size", size);
    ippAddCollection(request, IPP_TAG_JOB, "media-col", media);
    // Each collection is reference counted and now held by its parent, so these calls drop only
    // our own hold.
    ippDelete(size);
    ippDelete(media);
    if (way.unscaled) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
  }
  return request;
}

ipp_t* ServerLink::job_request(int id) const {
  ipp_t* request = this->request(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  return asking_for(request, {"job-state", "job-state-reasons", "job-state-message", "time-at-processing"});
}

ipp_t* ServerLink::printer_request() const {
  return asking_for(request(IPP_OP_GET_PRINTER_ATTRIBUTES),
                    {"printer-state", "printer-state-reasons", "printer-state-message", "printer-make-and-model",
                     "document-format-supported", "printer-is-accepting-jobs", "print-scaling-supported",
                     "pwg-raster-document-resolution-supported", "pwg-raster-document-type-supported",
                     "operations-supported", "device-uri"});
}

ipp_t* ServerLink::printer_state_request() const {
  return asking_for(request(IPP_OP_GET_PRINTER_ATTRIBUTES),
                    {"printer-state", "printer-state-reasons", "printer-state-message"});
}

}  // namespace kirjuri
