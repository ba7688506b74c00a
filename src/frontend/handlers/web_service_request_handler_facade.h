// The handler of one request that a running service claimed: its setup asks
// the service registry which service and Tav the URL reaches, publishes the
// service's name and path as request variables, and makes the handler that does
// the work (a web method or a static document), to which it forwards the web
// server's later calls. Keeps the service alive until the request is done.
// Made by the root handler per request, deleted by the web server.
#pragma once

#include <cstdint>
#include <memory>

#include "frontend/handlers/static_resource_request_handler.h"
#include "frontend/handlers/web_service_request_handler.h"
#include "service_model/routing/routing_template.h"
#include "webserver/ma_handler.h"

namespace tarvel {

class ServiceManager;
class WebService;

class WebServiceRequestHandlerFacade : public MaHandler {
 public:
  // What the request is, as the routing templates decide.
  // The same values as RoutingTemplate::Type, which setup casts from.
  enum Mode : uint32_t {
    kStaticDocument = RoutingTemplate::kStaticResource,
    kWebMethod = RoutingTemplate::kWebMethod,
    kNone = RoutingTemplate::kNoMatch
  };

  explicit WebServiceRequestHandlerFacade(const char* extensions);
  ~WebServiceRequestHandlerFacade() override;

  // 1 accepted, 0 declined. A request below a loaded service's name that the
  // service does not serve is accepted and answered 404, so that the web
  // server never serves the service's own files for it.
  int setup(MaRequest* rq) override;
  int postData(MaRequest* rq, char* data, int length) override;
  int run(MaRequest* rq) override;

  Mode getMode() const { return mode_; }

 private:
  int SetupHandlers(MaRequest* rq, ServiceManager& manager, RoutingTemplate::HTTPMethod method);
  int SetupStaticDocument(MaRequest* rq, const WebService& service, uint32_t handle);
  int SetupWebMethod(MaRequest* rq, std::unique_ptr<belmix::TavInfo> clone, uint32_t serviceType,
                     uint32_t handle);
  // Within the service's share of the host's workers, else 503.
  int RunWebMethod(MaRequest* rq);

  std::shared_ptr<WebService> service_;  // declared first: outlives the handlers
  std::unique_ptr<WebServiceRequestHandler> webMethod_;
  std::unique_ptr<StaticResourceRequestHandler> static_;
  Mode mode_ = kNone;
  bool notFound_ = false;
};

// Whether the URL's first segment is the name or an alias of a loaded service.
bool NamesLoadedService(ServiceManager& manager, const char* uri);

// The workers one service may hold: percent (at most 100) of the host's, at least one.
int32_t WorkerShare(int32_t hostWorkers, int32_t percent);

}  // namespace tarvel
