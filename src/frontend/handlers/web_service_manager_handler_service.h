// The handler service "DuDare" that the web server asks for one handler per
// virtual host mapping it. Registers itself with the web server when made;
// one per module.
#pragma once

#include "webserver/ma_handler.h"

namespace tarvel {

class WebServiceManagerHandlerService : public MaHandlerService {
 public:
  WebServiceManagerHandlerService() : MaHandlerService("DuDare") {}

  // A RootHandler for host, registered with the service registry; null when
  // memory is short.
  MaHandler* newHandler(MaServer* server, MaHost* host, char* extensions) override;
};

}  // namespace tarvel
