// The MIME type of a document by its extension, from one table; the host sends it
// as Content-Type when the handler set none. Pure; thread-safe.
#pragma once

#include <string_view>

namespace webserver {

// "application/octet-stream" for an unknown or missing extension.
const char* MimeTypeForPath(std::string_view path);

}  // namespace webserver
