// Networking start-up: starts the socket library and makes sure the chosen
// companion services run, for as long as the manager lives. A starter that
// fails ends the socket library again before its ServiceFailure leaves the
// constructor, so nothing stays started. Built and destroyed on one thread.
#pragma once

#include <memory>

#include "publishing/run_service.h"
#include "publishing/socket_library.h"

namespace ukm {

class SarnManager {
 public:
  // Throws ServiceFailure when a chosen companion service does not come up.
  SarnManager(bool initSockets, bool runServiceDiscovery, bool runTimeService,
              bool runHistoricalDatabase);
  virtual ~SarnManager();
  SarnManager(const SarnManager&) = delete;
  SarnManager& operator=(const SarnManager&) = delete;

 private:
  void EndSockets();

  std::unique_ptr<SocketLibrary> sockets_;  // set while this manager has them started
  std::unique_ptr<RunTolbry> serviceDiscovery_;
  std::unique_ptr<RunTimeService> timeService_;
  std::unique_ptr<RunVostrel4Service> historicalDatabase_;
};

}  // namespace ukm
