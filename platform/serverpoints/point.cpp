#include "point.h"

#include "point_library.h"

namespace hj::morvctrlenv::standin {

Point::Point(std::wstring name, const qdd::VarDataBits& initial, uint32_t flagA, uint8_t flagB,
             ISarnServerPointReceiver* receiver)
    : name_(std::move(name)), kind_(initial.kindWord & 0xFFFF), flagA_(flagA), flagB_(flagB),
      receiver_(receiver), value_(initial) {
  Hold(value_);
}

Point::~Point() { Drop(value_); }

void Point::Hold(const qdd::VarDataBits& value) {
  if ((value.kindWord & qdd::kPayloadBit) != 0 && value.payload.guts != nullptr) value.payload.guts->AddRef();
}

void Point::Drop(const qdd::VarDataBits& value) {
  if ((value.kindWord & qdd::kPayloadBit) != 0 && value.payload.guts != nullptr) value.payload.guts->Release();
}

uint32_t Point::AddRef() { return references_.fetch_add(1) + 1; }

uint32_t Point::Release() {
  const uint32_t left = references_.fetch_sub(1) - 1;
  if (left == 0) {
    PointLibrary::Instance().Remove(this);
    delete this;
  }
  return left;
}

int32_t Point::WriteValue(const qdd::VarDataBits& value, const qdd::TimeValue& stamp, uint64_t*, uint32_t*) {
  if ((value.kindWord & 0xFFFF) != kind_) return 1;  // a value of the wrong kind
  Hold(value);
  if (!PointLibrary::Instance().AcceptWrite(*this, value, stamp)) {
    Drop(value);
    return 2;  // a write failure injected by a test
  }
  return 0;
}

void Point::Store(const qdd::VarDataBits& value, const qdd::TimeValue& stamp) {
  Drop(value_);
  value_ = value;
  stamp_ = stamp;
}

qdd::VarDataBits Point::CopyValue() const {
  Hold(value_);
  return value_;
}

}  // namespace hj::morvctrlenv::standin
