// Virtual hosts.
#include "webserver/ma_host.h"

#include <strings.h>

#include <cstring>

#include "host_settings.h"
#include "session_table.h"
#include "webserver/ma_alias.h"
#include "webserver/ma_handler.h"

// Holds what belongs to one virtual host: its settings, handlers, aliases and session table. It
// owns the handlers and aliases handed to it and deletes them at its end. Requests use it to find
// their session and to turn a URI into a file path.
MaHost::MaHost(const webserver::HostSettings& settings)
    : name_(settings.name),
      ipSpec_(settings.ipSpec),
      port_(settings.port),
      documentRoot_(settings.documentRoot),
      directoryIndex_(settings.directoryIndex),
      limits_(settings.limits),
      sessions_(std::make_unique<webserver::SessionTable>(settings.limits.maxSessions,
                                                          settings.sessionTimeoutSeconds)) {}

// Handlers go first, while aliases and sessions still exist. Deleting an alias unlinks it, which
// is what moves the loop on to the next.
MaHost::~MaHost() {
  handlers_.clear();
  while (MprLink* link = aliases_.getFirst()) delete static_cast<MaAlias*>(link);
}

MaHandler* MaHost::lookupHandler(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& handler : handlers_) {
    if (strcmp(handler->getName(), name) == 0) return handler.get();
  }
  return nullptr;
}

// The alias must come from new, as the destructor deletes it.
void MaHost::insertAlias(MaAlias* alias) { aliases_.insert(alias); }

MprHashTable* MaHost::getSessions() { return sessions_->table(); }

void MaHost::destroySession(MaSession* session) { sessions_->destroy(session); }

void MaHost::addHandler(MaHandler* handler) {
  if (handler != nullptr) handlers_.emplace_back(handler);
}

// The longest matching alias wins, otherwise the document root applies. With prefix "/docs/" and
// target "/srv/d/", "/docs/a.html" becomes "/srv/d/a.html". The path is only joined here, not
// looked up on disk.
std::string MaHost::mapToFile(const std::string& uri) {
  std::string best;
  size_t bestLength = 0;
  aliases_.lock();
  for (MprLink* link = aliases_.getFirst(); link != nullptr; link = aliases_.getNext(link)) {
    const MaAlias* alias = static_cast<const MaAlias*>(link);
    std::string prefix = alias->getPrefix();
    if (prefix.empty() || prefix[0] != '/') prefix.insert(0, "/");
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // Ignores case but matches whole segments: "/docs" covers "/docs" and "/Docs/a", not "/docsy".
    const bool matches =
        strncasecmp(uri.c_str(), prefix.c_str(), prefix.size()) == 0 &&
        (prefix.size() == 1 || uri.size() == prefix.size() || uri[prefix.size()] == '/');
    if (matches && (best.empty() || prefix.size() > bestLength)) {
      std::string target = alias->getName();
      while (!target.empty() && target.back() == '/') target.pop_back();
      // For the prefix "/" the whole URI is kept, since its slash must separate target and rest.
      best = target + uri.substr(prefix.size() == 1 ? 0 : prefix.size());
      bestLength = prefix.size();
    }
  }
  aliases_.unlock();
  if (!best.empty()) return best;
  std::string root = documentRoot_;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + uri;
}
