#pragma once

#include <httplib.h>

namespace tracker {

// Whether a request's head says unambiguously where its body ends. A front proxy and this
// server must agree on that, or the rest of one body is read as a request of its own: two
// Content-Length headers, a Content-Length next to a Transfer-Encoding, a length that is
// not a plain number and any transfer coding but a single "chunked" are refused.
// Returns 0 when the framing is sound, else the status to answer with (400, or 501 for a
// transfer coding this server does not implement).
int framingRefusal(const httplib::Headers& headers);

}  // namespace tracker
