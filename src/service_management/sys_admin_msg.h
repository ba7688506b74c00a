// One queued administration command: its type (1 to 10) and its argument (a
// service name, a package path, or empty for the commands on all services).
// Owned by the queue while it waits, then by the administration thread.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace tarvel {

class SysAdminMsg {
 public:
  enum Type : int32_t {
    kInstallService = 1,
    kDeleteService,
    kPauseService,
    kPauseAllServices,
    kResumeService,
    kResumeAllServices,
    kResetService,
    kResetAllServices,
    kResetServiceStatistics,
    kResetAllServiceStatistics,
  };

  SysAdminMsg(int32_t type, const hj::brx::WString& argument);
  ~SysAdminMsg();

  // "Install Service" ... "Reset Stats For All Services"; null outside 1 to 10.
  const char* getTypeString() const;
  int32_t getType() const { return type_; }
  const hj::brx::WString& getArgument() const { return argument_; }

 private:
  int32_t type_;
  hj::brx::WString argument_;
};

}  // namespace tarvel
