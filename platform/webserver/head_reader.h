// Turns what Beast's parser read into a checked RequestHead, and a parse failure
// into the status that answers it. Pure; thread-safe.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "request_head.h"
#include "webserver/ma_limits.h"

namespace webserver {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

// Beast's limit on the request line and on the header fields that covers both of
// the host's limits; the host then checks each exactly.
uint32_t ParserHeaderLimit(const MaLimits& limits);

// 0 with head filled, or the status refusing the request: 400 (malformed target,
// missing or repeated Host), 413 (body larger than the limit), 414 (target), 431 (fields),
// 501 (a transfer coding other than chunked), 505 (HTTP version).
int ReadRequestHead(const RequestParser& parser, const MaLimits& limits, RequestHead& head);

// The status for a failed header read: 414 or 431 past the limits, 413 for a body
// announced larger than the limit, 505 for a version other than 1.x, 400 otherwise.
int StatusForHeadError(const boost::system::error_code& ec, const RequestParser& parser,
                       const boost::beast::flat_buffer& buffer);

// The status for a failed body read (0 when the client went away).
int StatusForBodyError(const boost::system::error_code& ec);

}  // namespace webserver
