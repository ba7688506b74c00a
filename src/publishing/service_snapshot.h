// What a service's status entry is built from: the loaded service's identity
// and its Tavs (web methods, then auxiliary Tavs, each in handle order), taken
// from the service under its map lock when its load is reported. A plain value.
#pragma once

#include <cstdint>
#include <vector>

#include "hj/brx/string_base.h"
#include "service_model/common/tav_kinds.h"

namespace tarvel {
class WebService;
}

namespace tarvel::status {

struct TavSnapshot {
  hj::brx::WString name;
  belmix::MethodKind kind = belmix::MethodKind::WebMethod;
  bool autoLoad = false;  // registration loads and caches the Tav
};

struct ServiceSnapshot {
  uint32_t handle = 0;
  hj::brx::WString name;
  hj::brx::WString directory;
  hj::brx::WString type;       // the service type's name, such as "Zorv_REST"
  hj::brx::NString krVersion;  // the engine version asked for; empty when none
  bool publishStatistics = true;
  std::vector<TavSnapshot> tavs;
};

// The service as its entry shows it; takes and releases the service's map lock.
ServiceSnapshot SnapshotOf(WebService& service);

}  // namespace tarvel::status
