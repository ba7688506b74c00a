/*
 * Each connection has one thread, started by Start, that makes the connect call, delivers the
 * queued items and at the end releases owner_ and service_. Send and Close append to queue_ under
 * mutex_; Run takes one item at a time and delivers it with the lock free, so the service side may
 * call Send or Close from within a delivery. closing_ bars new items while those already queued
 * still go out. dead_ is set last, after both releases, so once IsDead returns true the service
 * side gets no more calls from this connection.
 */
#include "connection.h"

#include <utility>

namespace sarncore {

using hj::sarnXT::ByteBlock;
using hj::sarnXT::CoreStatus;

Connection::Connection(std::uint32_t id, hj::sarnXT::IService2* service, bool remote)
    : id_(id), remote_(remote), service_(service) {
  service_->AddRef();
}

Connection::~Connection() {
  if (thread_.joinable()) thread_.detach();  // not reached: the owner joins first
}

std::uint32_t Connection::Release() {
  const std::uint32_t remaining = count_.fetch_sub(1) - 1;
  if (remaining == 0) delete this;
  return remaining;
}

void Connection::Start() { thread_ = std::thread(&Connection::Run, this); }

// A status of 0 means queued, not delivered. Messages are accepted while the connect is still
// running; if the service side refuses it, Finish drops them.
void Connection::Send(std::uint8_t type, const ByteBlock& payload, CoreStatus& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dead_ || closing_) {
    status.code = hj::sarnXT::kCoreRefused;
    return;
  }
  Item item{Kind::kMessage, type, {}};
  // The bytes are copied because delivery happens later, when the caller's block may be gone.
  if (payload.data != nullptr) item.bytes.assign(payload.data, payload.data + payload.length);
  queue_.push_back(std::move(item));
  status.code = 0;
  changed_.notify_all();
}

void Connection::Close(CoreStatus& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status.code = 0;
  if (dead_ || closing_) return;
  closing_ = true;
  // Both items go behind the messages already queued: after two Sends and a Close, the service
  // side gets both messages, then kDisconnected, then kDead.
  queue_.push_back(Item{Kind::kDisconnected, 0, {}});
  queue_.push_back(Item{Kind::kDead, 0, {}});
  changed_.notify_all();
}

// Must not be called from a service callback: busy_ or connecting_ stays true until that callback
// returns, so the wait would not end.
void Connection::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return dead_ || (!connecting_ && !busy_ && queue_.empty()); });
}

bool Connection::IsDead() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dead_;
}

std::int32_t Connection::LastErrorForTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

void Connection::KillAndJoin() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dead_) {
      // A delivery in progress is completed first; what waited behind it is dropped. If the loop
      // has just ended, Finish clears this kDead item, so the service side does not hear it twice.
      queue_.clear();
      closing_ = true;
      queue_.push_back(Item{Kind::kDead, 0, {}});
      changed_.notify_all();
    }
  }
  if (thread_.joinable()) thread_.join();
}

void Connection::Run() {
  if (!Connect()) {
    Finish();
    return;
  }
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty(); });
      item = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, or WaitIdle could find the queue empty while an item
      // is still being delivered.
      busy_ = true;
    }
    if (!Deliver(item)) break;  // Finish reports the end and the idle state at once
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    changed_.notify_all();
  }
  Finish();
}

bool Connection::Connect() {
  CoreStatus status;
  bool accepted = false;
  hj::sarnXT::ISocketOwner* owner = nullptr;
  service_->onServiceConnect2(&owner, this, 0, &accepted, status);
  if (status.IsError() || !accepted || owner == nullptr) {
    // A refusal may still have handed out an owner, whose reference has to be given back.
    if (owner != nullptr) owner->Release();
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = status.IsError() ? status.code : hj::sarnXT::kCoreRefused;
    return false;
  }
  owner_ = owner;
  std::lock_guard<std::mutex> lock(mutex_);
  connecting_ = false;
  changed_.notify_all();
  return true;
}

bool Connection::Deliver(const Item& item) {
  CoreStatus status;
  switch (item.kind) {
    case Kind::kMessage: {
      const ByteBlock payload{item.bytes.data(), static_cast<std::uint32_t>(item.bytes.size())};
      owner_->receive(item.type, 0, payload, status);
      if (!status.IsError()) return true;
      {
        // Emptying the queue and setting closing_ in one step keeps later messages from following
        // the failed one.
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_ = status.code;
        queue_.clear();
        closing_ = true;
      }
      CoreStatus deadStatus;
      owner_->status(hj::sarnXT::kDead, 0, deadStatus);
      return false;
    }
    case Kind::kDisconnected: owner_->status(hj::sarnXT::kDisconnected, 0, status); return true;
    case Kind::kDead: owner_->status(hj::sarnXT::kDead, 0, status); return false;
  }
  return false;
}

// The last references to the service side's objects go on this thread.
void Connection::Finish() {
  // Both releases run without mutex_, since they may end service objects whose destructors call
  // back into this connection.
  if (owner_ != nullptr) std::exchange(owner_, nullptr)->Release();
  std::exchange(service_, nullptr)->Release();
  std::lock_guard<std::mutex> lock(mutex_);
  dead_ = true;
  connecting_ = false;
  busy_ = false;
  queue_.clear();
  changed_.notify_all();
}

}  // namespace sarncore
