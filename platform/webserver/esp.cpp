// The ESP calls of the module interface over the page renderer.
#include "webserver/esp.h"

#include <cstdio>
#include <string>

#include "esp_page.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"
#include "webserver/ma_session.h"
#include "webserver/mpr_string.h"

// Renders a script page held in memory and writes the result to its request's dynamic stream. An
// EspRequest ties the request to its variable objects, which it borrows, so both must outlive it;
// it is created first, passed to espProcessRequest and then destroyed. While rendering, a name in
// the page goes through Lookup to a variable and through ValueText to plain text, which the
// renderer escapes.
struct EspRequest {
  MaRequest* request;
  std::string uri;
  MprVar* variables;
};

namespace {

struct ObjectName {
  const char* name;
  int index;
};

constexpr ObjectName kObjects[] = {
    {"request", MA_VAR_REQUEST}, {"server", MA_VAR_SERVER},   {"global", MA_VAR_GLOBAL},
    {"headers", MA_VAR_HEADERS}, {"cookies", MA_VAR_COOKIES}, {"files", MA_VAR_FILES},
    {"form", MA_VAR_FORM},
};

// A null pointer, a null string or a type not listed gives empty text, so a missing variable
// prints nothing. Floats keep six significant digits: 1234567.0 becomes 1.23457e+06.
std::string ValueText(const MprVar* value) {
  if (value == nullptr) return "";
  switch (value->type) {
    case MPR_TYPE_STRING: return value->string == nullptr ? "" : value->string;
    case MPR_TYPE_INT: return std::to_string(value->integer);
    case MPR_TYPE_INT64: return std::to_string(value->integer64);
    case MPR_TYPE_BOOL: return value->boolean ? "true" : "false";
    case MPR_TYPE_FLOAT: {
      char text[64];
      std::snprintf(text, sizeof text, "%g", value->floating);
      return text;
    }
    default: return "";
  }
}

// "session" is answered from the request's session, the other object names through kObjects; an
// unknown object gives empty text.
std::string Lookup(EspRequest& ep, std::string_view object, std::string_view name) {
  const std::string key(name);
  if (object == "session") {
    MaSession* session = ep.request->getSession();
    return session == nullptr
               ? ""
               : ValueText(mprGetProperty(session->getVariables(), key.c_str(), nullptr));
  }
  if (!object.empty()) {
    for (const ObjectName& entry : kObjects) {
      if (object == entry.name)
        return ValueText(mprGetProperty(&ep.variables[entry.index], key.c_str(), nullptr));
    }
    return "";
  }
  // A bare name prefers the form, then takes the first match in index order, so a form field hides
  // a variable of the same name elsewhere.
  if (MprVar* found = mprGetProperty(&ep.variables[MA_VAR_FORM], key.c_str(), nullptr))
    return ValueText(found);
  for (int i = 0; i < MA_VAR_MAX; ++i) {
    if (MprVar* found = mprGetProperty(&ep.variables[i], key.c_str(), nullptr))
      return ValueText(found);
  }
  return "";
}

int Fail(char** errMsg, const std::string& message) {
  // The copy belongs to the caller, who frees it with mprFree.
  if (errMsg != nullptr) *errMsg = mprStrdup(message.c_str());
  return -1;
}

}  // namespace

EspRequest* espCreateRequest(MaRequest* request, const char* uri, MprVar* variables) {
  if (request == nullptr || variables == nullptr) return nullptr;
  return new EspRequest{request, uri == nullptr ? "" : uri, variables};
}

int espProcessRequest(EspRequest* ep, const char* docPath, const char* docBuf, char** errMsg) {
  // Cleared first, so the caller can read errMsg after any outcome.
  if (errMsg != nullptr) *errMsg = nullptr;
  if (ep == nullptr || docBuf == nullptr) return Fail(errMsg, "no script page");
  const std::string_view page(docBuf);
  const int limit = ep->request->getHost()->getLimits()->maxScriptSize;
  if (page.size() > static_cast<size_t>(limit)) {
    return Fail(errMsg, std::string("the script page ") + (docPath ? docPath : "") +
                            " is larger than " + std::to_string(limit) + " bytes");
  }
  std::string out, error;
  const webserver::EspLookup lookup = [ep](std::string_view object, std::string_view name) {
    return Lookup(*ep, object, name);
  };
  const bool rendered = webserver::RenderEspPage(page, lookup, out, error);
  MaDataStream* stream = ep->request->getDynBuf();
  // Text rendered before a faulty statement is still written; the error is reported after it.
  if (!out.empty() && ep->request->writeBlk(stream, out.data(), static_cast<int>(out.size())) < 0) {
    return Fail(errMsg, "the answer could not be written");
  }
  return rendered ? 0 : Fail(errMsg, std::string(docPath ? docPath : "page") + ": " + error);
}

void espDestroyRequest(EspRequest* ep) { delete ep; }
