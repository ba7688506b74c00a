// One connection of the networking core stand-in: a single object is both the
// client's end and the socket the service side holds. It delivers the
// connect, the messages and the state changes on a thread of its own, one at a
// time and in order, and kills the connection when the service side answers a
// message with an error. Reference counted; its owner joins the thread first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "networking/sarn_xt.h"

namespace sarncore {

class Connection final : public hj::sarnXT::ISocket {
 public:
  // Holds a reference to service until the connection is dead. Starts with
  // one reference, the caller's.
  Connection(std::uint32_t id, hj::sarnXT::IService2* service, bool remote);

  std::uint32_t AddRef() override { return count_.fetch_add(1) + 1; }
  std::uint32_t Release() override;

  void Send(std::uint8_t type, const hj::sarnXT::ByteBlock& payload,
            hj::sarnXT::CoreStatus& status) override;
  std::uint32_t Id() override { return id_; }
  bool IsPeerLocal() override { return !remote_; }
  void WaitIdle() override;
  bool IsDead() override;
  std::int32_t LastErrorForTest() override;
  void Reserved9() override {}
  void Close(hj::sarnXT::CoreStatus& status) override;

  void Start();
  // Drops what is queued, reports k_DEAD to the service side and joins the
  // delivery thread. Never called from that thread.
  void KillAndJoin();

 private:
  enum class Kind { kMessage, kDisconnected, kDead };
  struct Item {
    Kind kind;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> bytes;
  };

  ~Connection();
  void Run();
  bool Connect();
  // Delivers one item; false when the connection is dead afterwards.
  bool Deliver(const Item& item);
  void Finish();

  std::atomic<std::uint32_t> count_{1};
  const std::uint32_t id_;
  const bool remote_;
  hj::sarnXT::IService2* service_;
  hj::sarnXT::ISocketOwner* owner_ = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  bool connecting_ = true;
  bool busy_ = false;
  bool closing_ = false;
  bool dead_ = false;
  std::int32_t lastError_ = 0;
  std::thread thread_;
};

}  // namespace sarncore
