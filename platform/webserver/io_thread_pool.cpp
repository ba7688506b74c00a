// Elastic threads for the io_contexts.
#include "io_thread_pool.h"

#include <signal.h>

#include <algorithm>
#include <boost/asio/post.hpp>

namespace webserver {
namespace {

// A request running this long counts as blocking its thread.
constexpr std::chrono::microseconds kBlockedAfter{20000};
// The monitor looks this often, so a blocked request is usually noticed within about 20 to 25 ms
// of its start.
constexpr std::chrono::milliseconds kMonitorPeriod{5};

// Points at the requestStart of the slot of the pool thread running; null on other threads, where
// a RequestScope therefore does nothing.
thread_local std::atomic<int64_t>* currentRequestStart = nullptr;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Scopes must not be nested on a thread: the inner destructor stores 0, and the rest of the outer
// request would no longer count as running.
IoThreadPool::RequestScope::RequestScope() {
  if (currentRequestStart != nullptr)
    currentRequestStart->store(NowMicros(), std::memory_order_relaxed);
}

IoThreadPool::RequestScope::~RequestScope() {
  if (currentRequestStart != nullptr) currentRequestStart->store(0, std::memory_order_relaxed);
}

// Slots for the base threads come first, then the standby ones: with 4 and 8 there are 12 slots,
// and 0 to 3 belong to the io_contexts of the same index.
IoThreadPool::IoThreadPool(int baseThreads, int extraThreads)
    : extra_(extraThreads < 0 ? 0 : extraThreads) {
  // At least one io_context must exist: mainContext() takes the front one and connectionContext()
  // divides by their number.
  const int base = baseThreads < 1 ? 1 : baseThreads;
  for (int i = 0; i < base; ++i) contexts_.push_back(std::make_unique<Context>());
  for (size_t i = 0; i < contexts_.size() + extra_; ++i) slots_.push_back(std::make_unique<Slot>());
}

IoThreadPool::~IoThreadPool() { stop(); }

boost::asio::io_context& IoThreadPool::connectionContext() {
  return contexts_[nextContext_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()]->io;
}

void IoThreadPool::start() {
  // The threads inherit a mask with SIGPIPE blocked: sendfile to a client that
  // has gone answers EPIPE instead of ending the process that embeds the server.
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Blocked only while the threads are created, since a new thread copies its creator's mask; the
  // caller gets its own mask back below.
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot* slot = slots_[i].get();
    if (i < contexts_.size()) {
      // Base threads keep this index for good, whereas standby threads change theirs in
      // threadMain().
      slot->context = static_cast<int>(i);
      threads_.emplace_back([this, slot, i] {
        currentRequestStart = &slot->requestStart;
        contexts_[i]->io.run();
      });
    } else {
      threads_.emplace_back([this, slot] { threadMain(slot); });
    }
  }
  monitor_ = std::thread([this] { monitor(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void IoThreadPool::stop() { halt(true); }

void IoThreadPool::detach() { halt(false); }

// A repeated call finds no joinable thread left, so the destructor may follow stop() or detach().
// The monitor is joined in both modes. With join set, the caller must not be a pool thread, which
// would be joining itself.
void IoThreadPool::halt(bool join) {
  {
    // Set under the mutex so that no thread can test stopped_, miss the notification and then go
    // to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  // Needed to end run(): the work guard keeps an io_context running even when it has nothing to
  // do.
  for (const auto& context : contexts_) context->io.stop();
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

// A standby thread: joins the io_context that needs it most, until it is not needed.
void IoThreadPool::threadMain(Slot* slot) {
  currentRequestStart = &slot->requestStart;
  for (;;) {
    size_t chosen = contexts_.size();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // When several io_contexts lack threads, the last one in the list is chosen.
      changed_.wait(lock, [this, &chosen] {
        for (size_t i = 0; i < contexts_.size(); ++i) {
          if (contexts_[i]->active.load() < contexts_[i]->desired.load()) chosen = i;
        }
        return stopped_ || chosen < contexts_.size();
      });
      if (stopped_) return;
      // Counted while the mutex is still held: with desired 1 and active 0, the first thread woken
      // makes active 1 and the second goes back to waiting.
      contexts_[chosen]->active.fetch_add(1);
    }
    Context* context = contexts_[chosen].get();
    slot->context = static_cast<int>(chosen);
    bool retired = false;
    while (!retired && context->io.run_one() != 0) retired = retire(*context);
    slot->context = -1;
    if (!retired) {  // the io_context stopped
      context->active.fetch_sub(1);
      return;
    }
  }
}

// The exchange lets just the surplus leave: with active 3 and desired 2, one thread gets to 2 and
// another then sees no surplus. It has already lowered active when it returns true, so
// threadMain() must not do so again.
bool IoThreadPool::retire(Context& context) {
  int active = context.active.load();
  while (active > context.desired.load()) {
    if (context.active.compare_exchange_weak(active, active - 1)) return true;
  }
  return false;
}

void IoThreadPool::monitor() {
  std::vector<int> blocked(contexts_.size());
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    changed_.wait_for(lock, kMonitorPeriod);
    if (stopped_) break;
    const int64_t now = NowMicros();
    std::fill(blocked.begin(), blocked.end(), 0);
    for (const auto& slot : slots_) {
      const int64_t start = slot->requestStart.load(std::memory_order_relaxed);
      const int context = slot->context.load(std::memory_order_relaxed);
      // A standby thread stuck in a request counts too, so while the budget lasts an io_context
      // has one more thread than blocked requests.
      if (start != 0 && context >= 0 && now - start >= kBlockedAfter.count()) ++blocked[context];
    }
    // The standby threads are shared out in index order: with 4 of them and 3 and 2 requests
    // blocked, the first io_context gets 3 and the second 1.
    int budget = static_cast<int>(extra_);
    bool wanted = false;
    for (size_t i = 0; i < contexts_.size(); ++i) {
      Context& context = *contexts_[i];
      const int desired = std::min(blocked[i], budget);
      budget -= desired;
      if (desired == context.desired.load()) continue;
      const int surplus = context.active.load() - desired;
      // Stored before the empty handlers are posted, so that a thread finishing one compares
      // against the new number in retire().
      context.desired.store(desired);
      wanted = wanted || surplus < 0;
      // Threads beyond the need step back after their next handler; give them one.
      for (int k = 0; k < surplus; ++k) boost::asio::post(context.io, [] {});
    }
    if (wanted) changed_.notify_all();
  }
}

}  // namespace webserver
