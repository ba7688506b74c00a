// The handler of one virtual host that maps "DuDare": it claims a request when
// a running service owns its URL, and makes a request facade for each claimed
// request. Registers its host with the service registry for its lifetime.
// Owned by the host; called on the server's request threads, several at once.
#pragma once

#include "webserver/ma_handler.h"

class MaHost;

namespace tarvel {

class RootHandler : public MaHandler {
 public:
  explicit RootHandler(const char* extensions);
  ~RootHandler() override;  // unregisters the host

  // Registers the host with the service registry.
  void setHost(MaHost* host);
  MaHost* getHost() const { return host_; }

  MaHandler* cloneHandler() override;  // a facade, or null when memory is short
  int matchRequest(MaRequest* rq, char* uri, int uriLen) override;
  int postData(MaRequest*, char*, int) override { return 0; }
  int run(MaRequest*) override { return 1; }
  int setup(MaRequest*) override { return 0; }

 private:
  MaHost* host_ = nullptr;
};

}  // namespace tarvel
