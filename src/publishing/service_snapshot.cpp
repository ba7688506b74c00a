/*
 * Copies a loaded service into a plain value, so that a status entry can be built later without
 * touching the service or its lock. The identity fields are read first, then both Tav maps under
 * the service's map lock.
 */
#include "publishing/service_snapshot.h"

#include "service_management/web_service.h"

namespace tarvel::status {
namespace {

// Releases the service's map lock also when a copy throws.
class MapLock {
 public:
  explicit MapLock(WebService& service) : service_(service) { service_.lock(); }
  ~MapLock() { service_.unlock(); }
  MapLock(const MapLock&) = delete;
  MapLock& operator=(const MapLock&) = delete;

 private:
  WebService& service_;
};

void AddTavs(const WebService::TavMap& tavs, std::vector<TavSnapshot>& out) {
  for (const auto& handleAndTav : tavs) {
    const belmix::TavInfo& tav = *handleAndTav.second;
    out.push_back({tav.getName(), tav.getMode(), tav.getAutoLoad()});
  }
}

}  // namespace

ServiceSnapshot SnapshotOf(WebService& service) {
  ServiceSnapshot snapshot;
  snapshot.handle = service.getServiceHandle();
  snapshot.name = service.getServiceName();
  snapshot.directory = service.getServicePath();
  snapshot.type = hj::brx::WString(service.getServiceTypeString());
  // Null when the service names no version; krVersion then keeps its empty default.
  const char* krVersion = service.getKrVersionString();
  if (krVersion != nullptr) snapshot.krVersion = hj::brx::NString(krVersion);
  snapshot.publishStatistics = service.getPublishStatistics();
  // One hold spans both maps and ends on return, so the Tav list shows a single moment.
  MapLock lock(service);
  AddTavs(service.getWSTavMap(), snapshot.tavs);
  AddTavs(service.getAUXTavMap(), snapshot.tavs);
  return snapshot;
}

}  // namespace tarvel::status
