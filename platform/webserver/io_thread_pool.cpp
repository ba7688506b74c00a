// Elastic threads for the io_context.
#include "io_thread_pool.h"

#include <boost/asio/post.hpp>

namespace webserver {
namespace {

// A request running this long counts as blocking its thread.
constexpr std::chrono::microseconds kBlockedAfter{20000};
constexpr std::chrono::milliseconds kMonitorPeriod{5};

thread_local std::atomic<int64_t>* currentRequestStart = nullptr;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

IoThreadPool::RequestScope::RequestScope() {
  if (currentRequestStart != nullptr) currentRequestStart->store(NowMicros(), std::memory_order_relaxed);
}

IoThreadPool::RequestScope::~RequestScope() {
  if (currentRequestStart != nullptr) currentRequestStart->store(0, std::memory_order_relaxed);
}

IoThreadPool::IoThreadPool(boost::asio::io_context& io, int baseThreads, int extraThreads)
    : io_(io), base_(baseThreads < 1 ? 1 : baseThreads) {
  for (int i = 0; i < base_ + (extraThreads < 0 ? 0 : extraThreads); ++i) slots_.push_back(std::make_unique<Slot>());
}

IoThreadPool::~IoThreadPool() { stop(); }

void IoThreadPool::start() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot* slot = slots_[i].get();
    if (static_cast<int>(i) < base_) {
      threads_.emplace_back([this, slot] {
        currentRequestStart = &slot->requestStart;
        io_.run();
      });
    } else {
      threads_.emplace_back([this, slot] { threadMain(slot); });
    }
  }
  monitor_ = std::thread([this] { monitor(); });
}

void IoThreadPool::stop() { halt(true); }

void IoThreadPool::detach() { halt(false); }

void IoThreadPool::halt(bool join) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  io_.stop();
  for (std::thread& thread : threads_) {
    if (!thread.joinable()) continue;
    if (join)
      thread.join();
    else
      thread.detach();
  }
  if (monitor_.joinable()) monitor_.join();
  threads_.clear();
}

void IoThreadPool::threadMain(Slot* slot) {
  currentRequestStart = &slot->requestStart;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopped_ || active_.load() < desired_.load(); });
      if (stopped_) return;
      active_.fetch_add(1);
    }
    bool retired = false;
    while (!retired && io_.run_one() != 0) retired = retire();
    if (!retired) {  // the io_context stopped
      active_.fetch_sub(1);
      return;
    }
  }
}

bool IoThreadPool::retire() {
  int active = active_.load();
  while (active > desired_.load()) {
    if (active_.compare_exchange_weak(active, active - 1)) return true;
  }
  return false;
}

void IoThreadPool::monitor() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    changed_.wait_for(lock, kMonitorPeriod);
    if (stopped_) break;
    const int64_t now = NowMicros();
    int blocked = 0;
    for (const auto& slot : slots_) {
      const int64_t start = slot->requestStart.load(std::memory_order_relaxed);
      if (start != 0 && now - start >= kBlockedAfter.count()) ++blocked;
    }
    const int desired = std::min(blocked, static_cast<int>(slots_.size()) - base_);
    if (desired == desired_.load()) continue;
    const int surplus = active_.load() - desired;
    desired_.store(desired);
    if (surplus < 0) changed_.notify_all();
    // Threads beyond the need step back after their next handler; give them one.
    for (int i = 0; i < surplus; ++i) boost::asio::post(io_, [] {});
  }
}

}  // namespace webserver
