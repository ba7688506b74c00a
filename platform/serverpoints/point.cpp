/*
 * Holds one server point's current value and stamp, and a reference to the payload when the value
 * carries one. WriteValue checks the kind, asks the library whether to accept the write and passes
 * the value to Store; CopyValue hands out a copy with a reference of its own, which its caller
 * must drop. valueLock_ keeps value, stamp and payload reference in step.
 */
#include "point.h"

#include "point_library.h"

namespace hj::morvctrlenv::standin {

Point::Point(const std::wstring* name, const qdd::VarDataBits& initial, uint32_t flagA,
             uint8_t flagB, ISarnServerPointReceiver* receiver)
    : name_(name),
      kind_(initial.kindWord & 0xFFFF),
      flagA_(flagA),
      flagB_(flagB),
      receiver_(receiver),
      value_(initial) {
  Hold(value_);
}

Point::~Point() { Drop(value_); }

void Point::Hold(const qdd::VarDataBits& value) {
  if ((value.kindWord & qdd::kPayloadBit) != 0 && value.payload.guts != nullptr)
    value.payload.guts->AddRef();
}

void Point::Drop(const qdd::VarDataBits& value) {
  if ((value.kindWord & qdd::kPayloadBit) != 0 && value.payload.guts != nullptr)
    value.payload.guts->Release();
}

uint32_t Point::AddRef() { return references_.fetch_add(1) + 1; }

uint32_t Point::Release() {
  const uint32_t left = references_.fetch_sub(1) - 1;
  if (left == 0) {
    // The library gets the pointer while the object still exists, so this has to come before
    // delete.
    PointLibrary::Instance().Remove(this);
    delete this;
  }
  return left;
}

int32_t Point::WriteValue(const qdd::VarDataBits& value, const qdd::TimeValue& stamp, uint64_t*,
                          uint32_t*) {
  if ((value.kindWord & 0xFFFF) != kind_) return 1;            // a value of the wrong kind
  if (!PointLibrary::Instance().AcceptWrite(*this)) return 2;  // a failure injected by a test
  Store(value, stamp);
  return 0;
}

void Point::Store(const qdd::VarDataBits& value, const qdd::TimeValue& stamp) {
  qdd::VarDataBits old{};
  {
    std::lock_guard<std::mutex> lock(valueLock_);
    stamp_ = stamp;
    // The same payload again (an unchanged text) needs no reference traffic.
    const bool samePayload = (value.kindWord & qdd::kPayloadBit) != 0 &&
                             value.kindWord == value_.kindWord &&
                             value.payload.guts == value_.payload.guts;
    // The new stamp is already stored, so an unchanged text still counts as a fresh write.
    if (samePayload) return;
    Hold(value);
    old = value_;
    value_ = value;
  }
  // Dropped outside the lock, as this may be the payload's last reference and run its cleanup.
  Drop(old);
}

qdd::VarDataBits Point::CopyValue(qdd::TimeValue* stamp) const {
  std::lock_guard<std::mutex> lock(valueLock_);
  // Taken under the lock, or a Store on another thread could free the payload before the copy
  // holds it.
  Hold(value_);
  *stamp = stamp_;
  return value_;
}

}  // namespace hj::morvctrlenv::standin
