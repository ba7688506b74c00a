/*
 * Ties a reference to an engine and sends its property and method calls there. A constructor
 * either acquires an engine use or borrows the parent's, and keeps the table; a call then builds a
 * short-lived wrapper, picks the entry through the subclass's Entries() and passes Id(). Refusal
 * texts are kept apart from the objects, one per thread.
 */
#include "execution/engine_bridge/kr_ref.h"

#include <cstdio>

#include "execution/engine_bridge/engine_list.h"
#include "execution/engine_bridge/kr_ref_object.h"

namespace tarvel {

KRRef::KRRef(const char* version, int32_t kind, bool opened, const char* engineFolder)
    : kind_(kind), opened_(opened) {
  Acquire(version, engineFolder);
}

KRRef::KRRef(SameEngineAs same) : kind_(same.parent.kind_), opened_(same.parent.opened_) {
  if (!same.parent.HasEngine()) {
    status_ = kKRStatusRefused;
    return;
  }
  // An empty version, which the host's own engine has, is passed on as null.
  const hj::brx::NString version = same.parent.EngineVersion();
  Acquire(version.IsEmpty() ? nullptr : version.c_str(), nullptr);
}

// ownsUse_ is false so that the destructor leaves the parent's use alone; releasing here would
// give back a use this object never acquired.
KRRef::KRRef(BorrowEngineOf borrow)
    : engine_(borrow.parent.engine_),
      table_(borrow.parent.table_),
      kind_(borrow.parent.kind_),
      opened_(borrow.parent.opened_),
      ownsUse_(false),
      module_(borrow.parent.module_) {
  if (engine_ == nullptr) status_ = kKRStatusRefused;
}

KRRef::~KRRef() {
  if (ownsUse_) ReleaseEngine(engine_);
}

void KRRef::Acquire(const char* version, const char* engineFolder) {
  engine_ = AcquireEngine(version, kind_, engineFolder, &module_);
  if (engine_ == nullptr) {
    status_ = kKRStatusRefused;
    return;
  }
  table_ = engine_->Table();
}

hj::brx::NString KRRef::EngineVersion() const { return EngineList::VersionOf(engine_); }

int32_t KRRef::GetPropertyHandle(int32_t property, void* out) {
  return (Functions().*Entries().getPropertyHandle)(Id(), property, out, errorText_);
}

int32_t KRRef::GetPropertyData(int32_t property, void* buffer) {
  return (Functions().*Entries().getPropertyData)(Id(), property, buffer, errorText_);
}

int32_t KRRef::InvokeMethod(int32_t method, int32_t argc, void** argv) {
  return (Functions().*Entries().invokeMethod)(Id(), method, argc, argv, errorText_);
}

// Returns 0 whenever value is given; a table that cannot serve the entry shows only as 0 in
// *value.
int32_t KRRef::GetNumProperty(int32_t property, int64_t* value) {
  if (value == nullptr) return kKRStatusRefused;
  *value = (Functions().*Entries().getNumProperty)(Id(), property);
  return 0;
}

int32_t KRRef::GetNumProperty2(int32_t property, int64_t argument, int64_t* value) {
  if (value == nullptr) return kKRStatusRefused;
  *value = (Functions().*Entries().getNumProperty2)(Id(), property, argument);
  return 0;
}

namespace {
thread_local char t_lastRefusal[KR_ERROR_TEXT_SIZE] = {};
}  // namespace

const char* LastRefusalText() { return t_lastRefusal; }

void RememberRefusal(const char* text) {
  // The "%s" format keeps percent signs in text literal, and longer text is cut to
  // KR_ERROR_TEXT_SIZE - 1 characters.
  std::snprintf(t_lastRefusal, sizeof t_lastRefusal, "%s", text != nullptr ? text : "");
}

}  // namespace tarvel
