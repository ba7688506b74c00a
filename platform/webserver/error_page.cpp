// Error pages.
#include "error_page.h"

#include "html_escape.h"
#include "http_status.h"
#include "response_head.h"

namespace webserver {

// Builds the HTML page for a status, and a whole answer by putting a response head in front of it.
// The page is made first because the head states its length.
std::string ErrorPage(int code, const std::string& message) {
  const std::string title = std::to_string(code) + " " + HttpReason(code);
  return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
         "</h1><p>" + EscapeHtml(message) + "</p></body></html>\n";
}

std::string ErrorResponse(int code) {
  // With no message of its own, the page repeats the reason phrase.
  const std::string page = ErrorPage(code, HttpReason(code));
  ResponseHeadFields fields;
  fields.code = code;
  fields.mimeType = "text/html";
  fields.contentLength = static_cast<int64_t>(page.size());
  fields.keepAlive = false;
  return FormatResponseHead(fields) + page;
}

}  // namespace webserver
