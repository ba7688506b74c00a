// The HTML page and whole answers for errors the host reports itself, so that every
// refusal looks the same whether a handler or the connection made it. Pure;
// thread-safe.
#pragma once

#include <string>

namespace webserver {

// A small HTML page naming the status; message is escaped.
std::string ErrorPage(int code, const std::string& message);

// A complete HTTP/1.1 answer with that page and "Connection: close", for requests
// refused before any handler saw them.
std::string ErrorResponse(int code);

}  // namespace webserver
