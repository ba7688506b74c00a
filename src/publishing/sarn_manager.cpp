/*
 * Brings up the sockets before the companion services and ends them after the starters are gone.
 * The destructor and a failing constructor share EndSockets, which does nothing when no sockets
 * were asked for.
 */
#include "publishing/sarn_manager.h"

namespace ukm {

SarnManager::SarnManager(bool initSockets, bool runServiceDiscovery, bool runTimeService,
                         bool runHistoricalDatabase) {
  if (initSockets) {
    sockets_ = std::make_unique<SocketLibrary>();
    sockets_->Start();
  }
  try {
    // Each starter blocks until its service runs, so the waits add up.
    if (runServiceDiscovery) serviceDiscovery_ = std::make_unique<RunTolbry>();
    if (runTimeService) timeService_ = std::make_unique<RunTimeService>();
    if (runHistoricalDatabase) historicalDatabase_ = std::make_unique<RunVostrel4Service>();
  } catch (...) {
    // No destructor runs for a constructor that throws.
    EndSockets();
    throw;
  }
}

SarnManager::~SarnManager() {
  timeService_.reset();
  serviceDiscovery_.reset();
  historicalDatabase_.reset();
  EndSockets();
}

void SarnManager::EndSockets() {
  if (sockets_) sockets_->End();
  sockets_.reset();
}

}  // namespace ukm
