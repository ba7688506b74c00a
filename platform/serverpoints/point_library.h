// The server-point stand-in's one process-wide state: the factory, the live
// points kept by name (duplicates allowed, removal by identity), the folder
// attributes, the record of writes for tests, and the worker thread that calls
// receivers back. One lock guards the tables and is never held across a
// callback; a write takes only its point's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serverpoints/i_sarn_server_point.h"

namespace hj::morvctrlenv::standin {

class Point;

// Name texts are kept folded to lower case, so lookups ignore case.
std::wstring CanonicalName(const PointName& name);
std::wstring FoldName(const wchar_t* text);

class PointLibrary final : public ISarnServerPointFactory {
 public:
  static PointLibrary& Instance();
  ~PointLibrary();

  uint32_t AddRef() override;
  uint32_t Release() override;
  ISarnServerPoint* CreateISarnServerPoint(const PointName& name, const qdd::VarDataBits& initial,
                                           uint32_t flagA, uint64_t value64,
                                           ISarnServerPointReceiver* receiver,
                                           uint8_t flagB) override;
  int32_t SetFolderAttributes(const PointName& folder,
                              const FolderAttributeList& attributes) override;

  // Called by a point: a write to check against the injected failures and
  // record; and the point's end.
  bool AcceptWrite(const Point& point);
  void Remove(Point* point);

  // For the test exports, all under the lock.
  uint32_t Read(const std::wstring& name, qdd::VarDataBits* value, qdd::TimeValue* stamp);
  bool Flags(const std::wstring& name, uint32_t* flagA, uint8_t* flagB);
  uint32_t LiveCount();
  uint32_t References();
  std::vector<std::wstring> Writes();
  bool FolderAttribute(const std::wstring& folder, const std::wstring& attribute,
                       std::wstring* value);
  void SetFailures(const wchar_t* create, const wchar_t* write, bool clearCreate, bool clearWrite);
  void Reset();
  void Post(uint32_t callback, uint32_t rounds);
  uint32_t Drain();

 private:
  PointLibrary() = default;
  Point* FindLocked(const std::wstring& name);
  void StartWorkerLocked();
  void WorkerLoop();
  void RunRound(uint32_t callback);
  bool HasLivePointLocked(const ISarnServerPointReceiver* receiver) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Point*> points_;    // in creation order
  std::set<std::wstring> names_;  // every name ever created; points refer to them
  // The most recent writes by name, a ring filled without the lock.
  static constexpr size_t kWriteRecord = 8192;
  std::atomic<const std::wstring*> writes_[kWriteRecord] = {};
  std::atomic<size_t> writeCount_{0};
  std::atomic<bool> failingWrites_{false};
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> attributes_;
  std::wstring failCreate_;
  std::wstring failWrite_;
  uint32_t references_ = 0;

  std::thread worker_;
  std::deque<uint32_t> rounds_;
  bool stopping_ = false;
  bool roundRunning_ = false;
  uint32_t callbacks_ = 0;
  const ISarnServerPointReceiver* busy_ = nullptr;  // the receiver being called
};

}  // namespace hj::morvctrlenv::standin
