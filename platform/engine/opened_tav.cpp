/*
 * Gives one reference a memory block laid out by the Tav's pane and runs the Tav's steps over it.
 * Init must succeed before Run, since it allocates the block that the records point into. Run
 * claims running_, counts the run and hands the block to a StepRunner.
 */
#include "opened_tav.h"

#include <cstring>
#include <new>

#include "error_text.h"
#include "tav_steps.h"

namespace krengine {
namespace {

constexpr std::align_val_t kDataAlignment{16};

}  // namespace

OpenedTav::OpenedTav(std::shared_ptr<const TavDefinition> tav, HandleStore& handles,
                     EngineStats& stats)
    : tav_(std::move(tav)), values_(handles), stats_(stats) {}

OpenedTav::~OpenedTav() {
  if (!data_) return;
  for (const Terminal& terminal : tav_->terminals) {
    values_.Release(*terminal.type, data_ + tav_->pane->offsets[terminal.position]);
  }
  ::operator delete(data_, kDataAlignment);
}

int32_t OpenedTav::Init() {
  const size_t size = std::max<size_t>(tav_->pane->size, 16);
  data_ = static_cast<char*>(::operator new(size, kDataAlignment, std::nothrow));
  if (!data_) return KR_ERR_NO_MEMORY;
  // Zeroed before any terminal is set up, because the destructor releases all terminals even when
  // Init stopped halfway; slots it did not reach still hold zeros.
  std::memset(data_, 0, size);
  // A Tav without terminals still hands out a (single, unused) record.
  records_.assign(std::max<size_t>(tav_->pane->elements.size(), 1), KRParamRecord{});
  for (const Terminal& terminal : tav_->terminals) {
    char* slot = data_ + tav_->pane->offsets[terminal.position];
    records_[terminal.position].data = slot;
    const int32_t status =
        values_.Init(*terminal.type, slot, terminal.hasDefault ? &terminal.defaultValue : nullptr);
    if (status != KR_OK) return status;
  }
  return KR_OK;
}

int32_t OpenedTav::Run(char* error) {
  // The exchange tests and claims the flag in one step, so two threads cannot both get past it.
  if (running_.exchange(true)) {
    WriteError(error, "%s is running already on this reference", tav_->name.c_str());
    return KR_ERR_BUSY;
  }
  stats_.RunBegan();
  ++runs_;
  const int32_t status = StepRunner(*tav_, data_, values_, abort_, error).Run();
  if (status == KR_ERR_ABORTED) WriteError(error, "%s was aborted", tav_->name.c_str());
  stats_.RunEnded(status == KR_ERR_ABORTED);
  running_ = false;
  return status;
}

}  // namespace krengine
