/*
 * Keeps the process's server points, folder attributes and write record, and calls receivers back
 * from one worker thread. Creation builds a folded name, stores it in a set that never shrinks,
 * and lists the new point under the mutex. Points report back through AcceptWrite and Remove,
 * while the lookups read the same tables by folded name. Post queues rounds, the worker runs them
 * one at a time, and Drain waits until none is left. The mutex is dropped around each receiver
 * call, and one condition variable serves the worker, Drain and Remove, which is why changes are
 * announced with notify_all.
 */
#include "point_library.h"

#include "point.h"

namespace hj::morvctrlenv::standin {
namespace {

// Only A to Z change; other characters, accented letters included, stay as they are, so names that
// differ in the case of such letters remain different.
wchar_t Fold(wchar_t ch) {
  return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
}

std::wstring FoldRange(const wchar_t* text, uint32_t length) {
  std::wstring folded;
  for (uint32_t i = 0; i < length; ++i) folded += Fold(text[i]);
  return folded;
}

bool Contains(const std::wstring& name, const std::wstring& pattern) {
  return !pattern.empty() && name.find(pattern) != std::wstring::npos;
}

}  // namespace

// Drops one trailing backslash after folding, so "Lab\" and "lab" give the same text. The text
// must end in a zero and must not be null.
std::wstring FoldName(const wchar_t* text) {
  std::wstring folded =
      FoldRange(text, static_cast<uint32_t>(std::char_traits<wchar_t>::length(text)));
  if (!folded.empty() && folded.back() == L'\\') folded.pop_back();
  return folded;
}

// Joins prefix and elements into the key used by the tables. Kind 1 with elements "Srv" and "A",
// the second with a backslash as separator, gives "\\srv\a". A kind outside 1 to 4 gets no prefix,
// and a parent element becomes ".." whatever its name holds.
std::wstring CanonicalName(const PointName& name) {
  static const wchar_t* const kPrefixes[] = {L"", L"\\\\", L"\\\\.\\", L"\\", L""};
  std::wstring text = name.kind >= 1 && name.kind <= 4 ? kPrefixes[name.kind] : L"";
  for (uint32_t i = 0; i < name.count; ++i) {
    const PointNameElement& element = name.elements[i];
    if (element.separator != 0) text += element.separator;
    text += element.isParent ? std::wstring(L"..") : FoldRange(element.name, element.nameLength);
  }
  return text;
}

// Built on first use; the language makes that first call safe for concurrent threads.
PointLibrary& PointLibrary::Instance() {
  static PointLibrary library;
  return library;
}

// The flag is set under the mutex so that the worker cannot miss it between testing its condition
// and going to sleep. The mutex must be free again before the join, since the worker needs it to
// wake up. Rounds still queued are not run.
PointLibrary::~PointLibrary() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

uint32_t PointLibrary::AddRef() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++references_;
}

// Stops at zero instead of wrapping, and frees nothing at zero because the library is a static
// object.
uint32_t PointLibrary::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  return references_ == 0 ? 0 : --references_;
}

ISarnServerPoint* PointLibrary::CreateISarnServerPoint(const PointName& name,
                                                       const qdd::VarDataBits& initial,
                                                       uint32_t flagA, uint64_t,
                                                       ISarnServerPointReceiver* receiver,
                                                       uint8_t flagB) {
  std::wstring text = CanonicalName(name);
  std::lock_guard<std::mutex> lock(mutex_);
  // Tested before the name is inserted, so a refused creation leaves no trace in the tables.
  if (Contains(text, failCreate_)) return nullptr;
  // Set nodes do not move, so this address stays valid while the set grows. A name used before
  // yields the address already kept, so duplicates share one text.
  const std::wstring* kept = &*names_.insert(std::move(text)).first;
  // The point starts with one reference, which belongs to the caller; the list holds a bare
  // pointer and no reference of its own.
  Point* point = new Point(kept, initial, flagA, flagB, receiver);
  points_.push_back(point);
  return point;
}

int32_t PointLibrary::SetFolderAttributes(const PointName& folder,
                                          const FolderAttributeList& attributes) {
  const std::wstring text = CanonicalName(folder);
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint32_t i = 0; i < attributes.count; ++i) {
    const hj::morvctrlenv::FolderAttribute& item = attributes.items[i];
    // Folder and attribute name are folded for the key, but the value keeps its case. Setting the
    // same attribute again replaces the old value.
    attributes_[{text, FoldRange(item.name, item.nameLength)}] =
        std::wstring(item.value, item.valueLength);
  }
  return 0;
}

bool PointLibrary::AcceptWrite(const Point& point) {
  // The atomic flag lets a write skip the library mutex unless a failure pattern is set; the
  // pattern itself may only be read under the mutex.
  if (failingWrites_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Contains(point.Name(), failWrite_)) return false;
  }
  // fetch_add hands each writer its own number, and the remainder picks the slot: write number
  // 8192, counted from 0, lands in slot 0 again over the oldest entry. Storing a bare pointer
  // works because names are never erased, even when the point is gone.
  writes_[writeCount_.fetch_add(1) % kWriteRecord].store(point.NameKey());
  return true;
}

// The point must stay alive until this returns, as its receiver is read after it has left the
// list.
void PointLibrary::Remove(Point* point) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto it = points_.begin(); it != points_.end(); ++it) {
    if (*it == point) {
      points_.erase(it);
      break;
    }
  }
  // A receiver whose last point goes is never called again: wait out a call
  // in flight, unless it is this very call releasing the point.
  const ISarnServerPointReceiver* receiver = point->Receiver();
  // The worker must not wait here, for it is the thread that clears busy_. With another live point
  // the receiver may still be called, so there is nothing to wait out.
  if (std::this_thread::get_id() == worker_.get_id() || HasLivePointLocked(receiver)) return;
  changed_.wait(lock, [&] { return busy_ != receiver; });
}

Point* PointLibrary::FindLocked(const std::wstring& name) {
  for (Point* point : points_) {
    if (point->Name() == name) return point;
  }
  return nullptr;
}

// Returns how many live points bear the name, while the value comes from the earliest created of
// them. With no match, value and stamp are left untouched. The copied value carries a reference
// that the caller has to give back.
uint32_t PointLibrary::Read(const std::wstring& name, qdd::VarDataBits* value,
                            qdd::TimeValue* stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t count = 0;
  for (Point* point : points_) count += point->Name() == name ? 1 : 0;
  if (Point* point = FindLocked(name)) *value = point->CopyValue(stamp);
  return count;
}

// Reports the earliest created point of that name; the outputs are written only when true is
// returned.
bool PointLibrary::Flags(const std::wstring& name, uint32_t* flagA, uint8_t* flagB) {
  std::lock_guard<std::mutex> lock(mutex_);
  Point* point = FindLocked(name);
  if (point == nullptr) return false;
  *flagA = point->FlagA();
  *flagB = point->FlagB();
  return true;
}

uint32_t PointLibrary::LiveCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(points_.size());
}

uint32_t PointLibrary::References() {
  std::lock_guard<std::mutex> lock(mutex_);
  return references_;
}

std::vector<std::wstring> PointLibrary::Writes() {
  const size_t count = writeCount_.load();
  const size_t kept = count < kWriteRecord ? count : kWriteRecord;
  std::vector<std::wstring> names;
  // Lists the kept writes oldest first. With 10000 writes counted, kept is 8192 and i runs from
  // 1808 to 9999.
  for (size_t i = count - kept; i < count; ++i) {
    const std::wstring* name = writes_[i % kWriteRecord].load();
    // A writer takes its number before it stores the name, so a slot can still be null here.
    if (name != nullptr) names.push_back(*name);
  }
  return names;
}

bool PointLibrary::FolderAttribute(const std::wstring& folder, const std::wstring& attribute,
                                   std::wstring* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = attributes_.find({folder, attribute});
  if (found == attributes_.end()) return false;
  *value = found->second;
  return true;
}

// The two bools choose which pattern is replaced; with false the old one stays. A null text then
// sets an empty pattern, which matches no name.
void PointLibrary::SetFailures(const wchar_t* create, const wchar_t* write, bool clearCreate,
                               bool clearWrite) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clearCreate) failCreate_ = create != nullptr ? FoldName(create) : std::wstring();
  if (clearWrite) failWrite_ = write != nullptr ? FoldName(write) : std::wstring();
  failingWrites_ = !failWrite_.empty();
}

// Live points, their names, the reference count and queued rounds survive this; names must,
// because points refer to them.
void PointLibrary::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& name : writes_) name.store(nullptr);
  writeCount_ = 0;
  failingWrites_ = false;
  attributes_.clear();
  failCreate_.clear();
  failWrite_.clear();
}

void PointLibrary::Post(uint32_t callback, uint32_t rounds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    StartWorkerLocked();
    rounds_.insert(rounds_.end(), rounds, callback);
  }
  changed_.notify_all();
}

// Returns the callbacks counted since the previous Drain and starts again from zero. It must not
// be called from within a callback, as it would wait for the round it is part of.
uint32_t PointLibrary::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return rounds_.empty() && !roundRunning_; });
  const uint32_t made = callbacks_;
  callbacks_ = 0;
  return made;
}

void PointLibrary::StartWorkerLocked() {
  if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
}

// Compares receivers by address; the caller holds the mutex.
bool PointLibrary::HasLivePointLocked(const ISarnServerPointReceiver* receiver) const {
  for (const Point* point : points_) {
    if (point->Receiver() == receiver) return true;
  }
  return false;
}

void PointLibrary::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !rounds_.empty(); });
    if (stopping_) return;
    const uint32_t callback = rounds_.front();
    rounds_.pop_front();
    // Set under the same lock that took the round off the queue, so Drain cannot see an empty
    // queue while a round is still to run.
    roundRunning_ = true;
    // RunRound locks the mutex itself, and a std::mutex cannot be locked twice by one thread.
    lock.unlock();
    RunRound(callback);
    lock.lock();
    roundRunning_ = false;
    changed_.notify_all();
  }
}

// Each receiver of live points once, in the order of their first points; a
// receiver is called only while it still has a live point.
void PointLibrary::RunRound(uint32_t callback) {
  std::vector<ISarnServerPointReceiver*> receivers;
  std::unique_lock<std::mutex> lock(mutex_);
  for (const Point* point : points_) {
    ISarnServerPointReceiver* receiver = point->Receiver();
    if (receiver == nullptr) continue;
    bool seen = false;
    for (const ISarnServerPointReceiver* known : receivers) seen = seen || known == receiver;
    if (!seen) receivers.push_back(receiver);
  }
  for (ISarnServerPointReceiver* receiver : receivers) {
    // Checked anew for each receiver, since points can be released while the mutex is free during
    // an earlier call.
    if (!HasLivePointLocked(receiver)) continue;
    // Set before the mutex is let go, so that a Remove on another thread sees the call in flight
    // and waits for it.
    busy_ = receiver;
    ++callbacks_;
    lock.unlock();
    if (callback == 0) receiver->RequestDataChange();
    if (callback == 1) receiver->StartPublishingValues();
    if (callback == 2) receiver->StopPublishingValues();
    lock.lock();
    busy_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace hj::morvctrlenv::standin
