// The host's own handler, last in every host's chain: serves the file the URI maps
// to (below an alias or the document root), a directory's index file, 304 for an
// unchanged document, single byte ranges, 404 for anything missing. GET and HEAD
// only. Stateless; one clone per request.
#pragma once

#include "webserver/ma_handler.h"

namespace webserver {

class FileHandler : public MaHandler {
 public:
  FileHandler();
  MaHandler* cloneHandler() override;
  int matchRequest(MaRequest* rq, char* uri, int uriLen) override;
  int run(MaRequest* rq) override;
};

}  // namespace webserver
