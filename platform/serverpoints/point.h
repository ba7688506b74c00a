// One created point: its name, flags, receiver (not owned), kind and last value
// with its time stamp. Counted atomically; the last Release removes it from the
// library. The value and stamp have a lock of their own, so writes to
// different points do not wait for one another.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "serverpoints/i_sarn_server_point.h"

namespace hj::morvctrlenv::standin {

class Point final : public ISarnServerPoint {
 public:
  // name is kept by the library for the life of the process.
  Point(const std::wstring* name, const qdd::VarDataBits& initial, uint32_t flagA, uint8_t flagB,
        ISarnServerPointReceiver* receiver);
  ~Point();
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;

  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t WriteValue(const qdd::VarDataBits& value, const qdd::TimeValue& stamp,
                     uint64_t* reserved64, uint32_t* reserved32) override;

  const std::wstring& Name() const { return *name_; }
  const std::wstring* NameKey() const { return name_; }
  uint32_t Kind() const { return kind_; }
  uint32_t FlagA() const { return flagA_; }
  uint8_t FlagB() const { return flagB_; }
  ISarnServerPointReceiver* Receiver() const { return receiver_; }
  // Keeps a copy of the value (its own reference) and the stamp.
  void Store(const qdd::VarDataBits& value, const qdd::TimeValue& stamp);
  // The value with a reference for the caller, and its stamp.
  qdd::VarDataBits CopyValue(qdd::TimeValue* stamp) const;

 private:
  static void Hold(const qdd::VarDataBits& value);
  static void Drop(const qdd::VarDataBits& value);

  std::atomic<uint32_t> references_{1};
  const std::wstring* const name_;
  const uint32_t kind_;
  const uint32_t flagA_;
  const uint8_t flagB_;
  ISarnServerPointReceiver* const receiver_;
  mutable std::mutex valueLock_;
  qdd::VarDataBits value_;
  qdd::TimeValue stamp_{0, 0};
};

}  // namespace hj::morvctrlenv::standin
