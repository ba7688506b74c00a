// The variable objects of a request.
#include "request_variables.h"

#include <string>

#include "field_syntax.h"
#include "percent_decoding.h"
#include "webserver/ma_host.h"

namespace webserver {
namespace {

void SetString(MprVar* object, const char* name, const std::string& value) {
  // The variable only borrows the text; storing it makes the property's own copy, so value need
  // not outlive the call.
  mprSetPropertyValue(object, name, mprCreateStringVar(value.c_str(), false));
}

// "a=b; c=d"
void AddCookies(MprVar* object, std::string_view header) {
  while (!header.empty()) {
    const size_t end = header.find(';');
    const std::string_view pair = TrimBlanks(header.substr(0, end));
    const size_t equals = pair.find('=');
    // A pair without '=' or with nothing before it is skipped.
    if (equals != std::string_view::npos && equals > 0) {
      std::string_view value = TrimBlanks(pair.substr(equals + 1));
      // The size test keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // A later cookie of the same name replaces the earlier one.
      SetString(object, std::string(TrimBlanks(pair.substr(0, equals))).c_str(),
                std::string(value));
    }
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
}

// The name under which a header field is kept: upper-case, '-' as '_'.
std::string HeaderVariableName(std::string_view field) {
  // "User-Agent" becomes "USER_AGENT". Only ASCII letters change, whatever the locale.
  std::string name(field);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c == '-')
      c = '_';
  }
  return name;
}

}  // namespace

RequestVariables::RequestVariables(const RequestHead& head, MaHost& host)
    : head_(head), host_(host) {
  // Gives the destructor valid variables to destroy even when no handler ever asked for the
  // objects.
  for (MprVar& object : objects_) object = mprCreateUndefinedVar();
}

RequestVariables::~RequestVariables() {
  for (MprVar& object : objects_) mprDestroyVar(&object);
}

MprVar* RequestVariables::objects() {
  if (!built_) build();
  return objects_;
}

void RequestVariables::build() {
  // Must be set before the work: addFormFields below calls objects(), which would otherwise call
  // build() again without end.
  built_ = true;
  // Slots outside this range stay undefined until set() makes an object in them.
  for (int i = MA_VAR_REQUEST; i <= MA_VAR_FORM; ++i) objects_[i] = mprCreateObjVar(nullptr, 31);
  MprVar* request = &objects_[MA_VAR_REQUEST];
  const std::string* contentType = head_.field("Content-Type");
  SetString(request, "REQUEST_METHOD", head_.method);
  SetString(request, "REQUEST_URI", head_.target);
  SetString(request, "QUERY_STRING", head_.query);
  SetString(request, "PATH_INFO", head_.path);
  SetString(request, "CONTENT_TYPE", contentType == nullptr ? "" : *contentType);
  SetString(request, "CONTENT_LENGTH", std::to_string(head_.contentLength));
  SetString(request, "REMOTE_ADDR", head_.remoteAddress);
  SetString(request, "REMOTE_PORT", std::to_string(head_.remotePort));
  SetString(request, "SERVER_PROTOCOL", head_.version == 10 ? "HTTP/1.0" : "HTTP/1.1");

  MprVar* server = &objects_[MA_VAR_SERVER];
  SetString(server, "SERVER_NAME", host_.getName());
  SetString(server, "SERVER_ADDR", head_.localAddress);
  SetString(server, "SERVER_PORT", std::to_string(head_.localPort));
  SetString(server, "SERVER_SOFTWARE", "hjwebserver");
  SetString(server, "DOCUMENT_ROOT", host_.getDocumentRoot());

  MprVar* headers = &objects_[MA_VAR_HEADERS];
  for (const auto& [field, value] : head_.fields) {
    const std::string name = HeaderVariableName(field);
    MprVar* existing = mprGetProperty(headers, name.c_str(), nullptr);
    if (existing != nullptr && existing->type == MPR_TYPE_STRING) {
      // A repeated field becomes one list: "a" and then "b" are kept as "a, b".
      SetString(headers, name.c_str(), std::string(existing->string) + ", " + value);
    } else {
      SetString(headers, name.c_str(), value);
    }
    // Takes this field's own value, not the joined one, since AddCookies splits at ';' and would
    // run two cookies together at the comma.
    if (name == "COOKIE") AddCookies(&objects_[MA_VAR_COOKIES], value);
  }
  // Query fields go in first, so a field of the same name added later through addFormFields
  // replaces them.
  addFormFields(head_.query);
}

int RequestVariables::set(int index, const char* name, const char* value) {
  if (index < 0 || index >= MA_VAR_MAX || name == nullptr) return -1;
  MprVar* all = objects();
  // Lets a handler fill a slot that build() left undefined.
  if (all[index].type != MPR_TYPE_OBJECT) all[index] = mprCreateObjVar(nullptr, 31);
  return mprSetPropertyValue(&all[index], name,
                             mprCreateStringVar(value == nullptr ? "" : value, false))
             ? 0
             : -1;
}

// Fields without a name are skipped.
int RequestVariables::addFormFields(std::string_view text) {
  // objects() builds first if need be, so the query's fields are in place before this text is
  // added.
  MprVar* form = &objects()[MA_VAR_FORM];
  int count = 0;
  std::string name, value;
  while (!text.empty()) {
    const size_t end = text.find('&');
    const std::string_view field = text.substr(0, end);
    const size_t equals = field.find('=');
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays inside its name or
    // value. The result is ignored: an invalid escape is kept as text.
    PercentDecode(field.substr(0, equals), true, name);
    // Without '=' the value is empty; npos + 1 would wrap to 0 and make the whole field its own
    // value.
    PercentDecode(equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1),
                  true, value);
    if (!name.empty()) {
      SetString(form, name.c_str(), value);
      // Counts fields, not distinct names: "a=1&b&=2" gives 2, with b empty and the nameless one
      // left out.
      ++count;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return count;
}

}  // namespace webserver
