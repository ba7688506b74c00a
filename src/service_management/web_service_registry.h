// What a loaded service needs of the registry that loads it: the check that
// its name and aliases are free, whether it came from the system root, where
// it reports its states, the administration manager handed to the
// system-administration service, and (as a TavHandleLookup) its templates'
// Tav lookups. The registry implements it and outlives its services.
#pragma once

#include "hj/brx/string_base.h"
#include "service_model/routing/tav_handle_lookup.h"

namespace tarvel {

class ServiceStatusEvents;
class SysAdminManager;
class WebService;

class WebServiceRegistry : public TavHandleLookup {
 public:
  // Whether a loaded service has this name or alias (ignoring case). Called
  // while a service is built, outside the registry's locks.
  virtual bool IsNameTaken(const hj::brx::WString& name) = 0;
  // Only a service of the system root is the system-administration service.
  virtual bool IsSystemService(const WebService& service) const = 0;
  // Null reports nothing.
  virtual ServiceStatusEvents* getStatusEvents() const = 0;
  virtual SysAdminManager* getSysAdminManager() const = 0;
};

}  // namespace tarvel
