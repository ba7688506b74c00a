// One open reference to a Tav: its own data space, initialised from the
// Tav's defaults and kept between runs, the parameter records that point
// into it, and its abort signal. Runs execute on the caller's thread, one at
// a time per reference (a second concurrent run answers KR_ERR_BUSY); Abort
// may come from any thread. References never share data, so any number of
// them may run the same Tav at once.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "abort_signal.h"
#include "engine_stats.h"
#include "tav_definition.h"
#include "value_ops.h"

namespace krengine {

class OpenedTav {
 public:
  OpenedTav(std::shared_ptr<const TavDefinition> tav, HandleStore& handles, EngineStats& stats);
  OpenedTav(const OpenedTav&) = delete;
  OpenedTav& operator=(const OpenedTav&) = delete;
  ~OpenedTav();

  // Allocates the data space and fills the defaults; KR_ERR_NO_MEMORY.
  int32_t Init();
  const TavDefinition& Definition() const { return *tav_; }
  KRParamRecord* Records() { return records_.data(); }
  KRTypeDesc BlockDesc() const { return ToPublic(tav_->pane); }
  int32_t Run(char* error);
  void Abort() { abort_.Raise(); }
  int64_t Runs() const { return runs_; }

 private:
  std::shared_ptr<const TavDefinition> tav_;
  ValueOps values_;
  EngineStats& stats_;
  char* data_ = nullptr;
  std::vector<KRParamRecord> records_;
  AbortSignal abort_;
  std::atomic<bool> running_{false};
  std::atomic<int64_t> runs_{0};
};

}  // namespace krengine
