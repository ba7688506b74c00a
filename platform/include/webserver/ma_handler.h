// Request handlers and the services that make them. A handler service registers
// under its name when constructed; "AddHandler <name> [.ext ...]" in the
// configuration asks it for one handler per host (newHandler). For every request
// the host walks its handlers in AddHandler order: matchRequest, then cloneHandler
// for a handler of this request alone, setup, postData and run; the clone is
// deleted when the request ends (before the request itself). Handlers run on the
// server's worker threads, several at once.
#pragma once

#include <atomic>

#include "webserver/ma_api.h"

class MaHost;
class MaRequest;
class MaServer;

// Handler flags are kept for the handler's own use; the host does not read them.
class MA_API MaHandler {
 public:
  // extensions: blank-separated (".esp .html"), or null/empty for every URI.
  MaHandler(const char* name, const char* extensions, int flags);
  virtual ~MaHandler();
  MaHandler(const MaHandler&) = delete;
  MaHandler& operator=(const MaHandler&) = delete;

  // A new handler for one request; the base answers null, which the host
  // answers with 503.
  virtual MaHandler* cloneHandler();
  // Non-zero claims the request. The base claims a URI with one of the handler's
  // extensions, or every URI when it has none.
  virtual int matchRequest(MaRequest* rq, char* uri, int uriLen);
  // The host offers no directives to handlers; the base answers 0.
  virtual int parseConfig(char* key, char* value, MaServer* server, MaHost* host);
  // Called once before run when the request announces a body (POST, or another
  // method with one): data are the body bytes already received (possibly none),
  // read-only and still available to readPostData. The base does nothing.
  virtual int postData(MaRequest* rq, char* data, int length);
  // Produces the answer; 1 when done. The host finishes a request that run left
  // unfinished. The base answers 1.
  virtual int run(MaRequest* rq);
  // Non-zero accepts the request; 0 declines and the host goes on with the next
  // handler. The base accepts.
  virtual int setup(MaRequest* rq);

  const char* getName() const { return name_; }
  const char* getExtensions() const { return extensions_; }
  int getFlags() const { return flags_; }
  void incrementHitCount() { hitCount_.fetch_add(1, std::memory_order_relaxed); }
  long getHitCount() const { return hitCount_.load(std::memory_order_relaxed); }

 private:
  char* name_;
  char* extensions_;
  int flags_;
  std::atomic<long> hitCount_{0};
};

class MA_API MaHandlerService {
 public:
  explicit MaHandlerService(const char* name);  // registers the service
  virtual ~MaHandlerService();                  // unregisters it
  MaHandlerService(const MaHandlerService&) = delete;
  MaHandlerService& operator=(const MaHandlerService&) = delete;

  // A handler for host, owned by the host from then on; null refuses (the host
  // then stops start-up).
  virtual MaHandler* newHandler(MaServer* server, MaHost* host, char* extensions) = 0;
  virtual int start();  // after every module started; base: 0
  virtual int stop();   // at shutdown, before the modules stop; base: 0

  const char* getName() const { return name_; }

 private:
  char* name_;
};
