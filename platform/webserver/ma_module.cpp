// The bases of modules, handlers and handler services.
#include "webserver/ma_module.h"

#include <strings.h>

#include <cstring>

#include "module_registry.h"
#include "webserver/ma_handler.h"
#include "webserver/mpr_string.h"

// Gives modules, handlers and handler services their names and default behaviour. Modules and
// services enter the ModuleRegistry when constructed and leave it when destroyed; handlers do not,
// and belong to a host instead. The registry receives the pointer before the derived part is
// constructed.
MaModule::MaModule(const char* name, void* handle) : name_(mprStrdup(name)), handle_(handle) {
  webserver::ModuleRegistry::Instance().add(this);
}

MaModule::~MaModule() {
  // Leaves the registry before the name is freed, so no entry is left with a dangling name.
  webserver::ModuleRegistry::Instance().remove(this);
  mprFree(name_);
}

int MaModule::parseConfig(char*, char*, MaServer*, MaHost*) { return 0; }
int MaModule::start() { return 0; }
void MaModule::stop() {}

MaHandler::MaHandler(const char* name, const char* extensions, int flags)
    : name_(mprStrdup(name)), extensions_(mprStrdup(extensions)), flags_(flags) {}

MaHandler::~MaHandler() {
  mprFree(name_);
  mprFree(extensions_);
}

MaHandler* MaHandler::cloneHandler() { return nullptr; }

// Returns 1 when the URI's extension is in the blank-separated list, ignoring case. "/a/b.EJS"
// matches ".ejs .html"; "/a.b/c" has no extension, because the search stops at the slash.
int MaHandler::matchRequest(MaRequest*, char* uri, int uriLen) {
  // A handler without extensions matches every request.
  if (extensions_[0] == '\0') return 1;
  if (uri == nullptr || uriLen <= 0) return 0;
  const char* end = uri + uriLen;
  const char* dot = end;
  while (dot > uri && dot[-1] != '.' && dot[-1] != '/') --dot;
  if (dot == uri || dot[-1] != '.') return 0;
  const size_t length = static_cast<size_t>(end - dot);
  for (const char* ext = extensions_; *ext != '\0';) {
    ext += std::strspn(ext, " \t");
    // The list may give extensions with or without the dot.
    if (*ext == '.') ++ext;
    const size_t extLength = std::strcspn(ext, " \t");
    if (extLength > 0 && extLength == length && strncasecmp(ext, dot, length) == 0) return 1;
    ext += extLength;
  }
  return 0;
}

int MaHandler::parseConfig(char*, char*, MaServer*, MaHost*) { return 0; }
int MaHandler::postData(MaRequest*, char*, int) { return 0; }
int MaHandler::run(MaRequest*) { return 1; }
int MaHandler::setup(MaRequest*) { return 1; }

MaHandlerService::MaHandlerService(const char* name) : name_(mprStrdup(name)) {
  webserver::ModuleRegistry::Instance().add(this);
}

MaHandlerService::~MaHandlerService() {
  webserver::ModuleRegistry::Instance().remove(this);
  mprFree(name_);
}

int MaHandlerService::start() { return 0; }
int MaHandlerService::stop() { return 0; }
