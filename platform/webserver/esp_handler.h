// The handler "espHandler": runs the script pages below the document root whose
// extension its AddHandler line names (".esp"). Exists once LoadModule esp has been
// read; its service is owned by the server.
#pragma once

#include "webserver/ma_handler.h"

namespace webserver {

class EspHandler : public MaHandler {
 public:
  explicit EspHandler(const char* extensions);
  MaHandler* cloneHandler() override;
  int run(MaRequest* rq) override;
};

class EspHandlerService : public MaHandlerService {
 public:
  EspHandlerService() : MaHandlerService("espHandler") {}
  MaHandler* newHandler(MaServer* server, MaHost* host, char* extensions) override;
};

}  // namespace webserver
