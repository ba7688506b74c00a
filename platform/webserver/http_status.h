// The reason phrases of HTTP status codes, from one table, and which codes carry no
// body. Pure; thread-safe.
#pragma once

namespace webserver {

// The phrase of code, or "Unknown" for a code the table lacks.
const char* HttpReason(int code);

// Whether an answer with this code carries no body (1xx, 204, 304).
bool IsBodylessStatus(int code);

}  // namespace webserver
