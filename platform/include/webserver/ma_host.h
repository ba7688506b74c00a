// A virtual host: its name and address, limits, handlers in AddHandler order (the
// host's own file handler last), aliases and sessions. Created by the server from
// the configuration and alive until the server has stopped; every operation is
// safe on any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "webserver/ma_limits.h"
#include "webserver/mpr_list.h"

class MaAlias;
class MaHandler;
class MaSession;
class MprHashTable;

namespace webserver {
struct HostSettings;
class SessionTable;
}  // namespace webserver

class MA_API MaHost {
 public:
  explicit MaHost(const webserver::HostSettings& settings);
  ~MaHost();  // deletes its handlers, aliases and sessions (without callbacks)
  MaHost(const MaHost&) = delete;
  MaHost& operator=(const MaHost&) = delete;

  const char* getName() const { return name_.c_str(); }
  const char* getIpSpec() const { return ipSpec_.c_str(); }  // "address:port"
  const char* getPort() const { return port_.c_str(); }      // the port as text
  bool isSecure() const { return false; }                    // no TLS in this server
  MaLimits* getLimits() { return &limits_; }
  const char* getDocumentRoot() const { return documentRoot_.c_str(); }

  MaHandler* lookupHandler(const char* name);  // the host's handler of that name, or null

  // The host's aliases. The host owns an inserted alias; one that a caller
  // unlinks is the caller's to delete.
  MprList* getAliases() { return &aliases_; }
  void insertAlias(MaAlias* alias);

  MprHashTable* getSessions();              // entries are MaSession
  void destroySession(MaSession* session);  // ignored for a session the host no longer has

  // The server's side.
  void addHandler(MaHandler* handler);  // takes ownership
  const std::vector<std::unique_ptr<MaHandler>>& getHandlers() const { return handlers_; }
  webserver::SessionTable& sessionTable() { return *sessions_; }
  // The file name for a normalised URI: below the longest matching alias, else
  // below the document root.
  std::string mapToFile(const std::string& uri);
  const std::string& getDirectoryIndex() const { return directoryIndex_; }

 private:
  std::string name_;
  std::string ipSpec_;
  std::string port_;
  std::string documentRoot_;
  std::string directoryIndex_;
  MaLimits limits_;
  std::vector<std::unique_ptr<MaHandler>> handlers_;
  MprList aliases_;
  std::unique_ptr<webserver::SessionTable> sessions_;
};
