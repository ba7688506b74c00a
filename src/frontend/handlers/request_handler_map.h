// The registry of live web-method requests: request id to handler, so that the
// request API, called from a Tav's engine thread, finds its request. A lookup
// holds the handler in use until the caller lets go, and erasing an id waits
// for every such use to end, so no call can outlive its handler. Process-wide;
// thread-safe; a lock is held only for the map and the use counts.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "hj/brx/status_chain.h"

namespace tarvel {

class WebServiceRequestHandler;
class RequestHandlerMap;

// A handler found by id, in use while this object lives. Movable, not copyable.
class RequestHandlerUse {
 public:
  RequestHandlerUse() = default;
  RequestHandlerUse(RequestHandlerUse&& other) noexcept;
  RequestHandlerUse& operator=(RequestHandlerUse&& other) noexcept;
  ~RequestHandlerUse();

  WebServiceRequestHandler* get() const { return handler_; }
  WebServiceRequestHandler* operator->() const { return handler_; }
  explicit operator bool() const { return handler_ != nullptr; }

 private:
  friend class RequestHandlerMap;
  RequestHandlerUse(RequestHandlerMap* map, uint32_t id, WebServiceRequestHandler* handler)
      : map_(map), id_(id), handler_(handler) {}
  void Release();

  RequestHandlerMap* map_ = nullptr;
  uint32_t id_ = 0;
  WebServiceRequestHandler* handler_ = nullptr;
};

class RequestHandlerMap {
 public:
  static RequestHandlerMap& Instance();

  // Takes the next id after the last one taken that no live or reserved
  // request holds (0 names no request), so an id still in use when the
  // counter wraps goes to no second request. The id is not findable until
  // Publish; Erase gives it back.
  uint32_t Reserve();
  // Makes a reserved id findable with its handler.
  void Publish(uint32_t id, WebServiceRequestHandler* handler);
  // The next Reserve starts after last (the module's start: 0, so ids start at 1).
  void ResetIds(uint32_t last = 0);
  // A handler under an id of the caller's, findable at once; false when the id
  // is taken. Requests take theirs through Reserve and Publish.
  bool InsertForTest(uint32_t id, WebServiceRequestHandler* handler);
  // Removes the id, then waits until no use of its handler is left.
  void Erase(uint32_t id);
  // The handler of a live id. An error already in the status: empty use;
  // unknown id: empty use and -67301.
  RequestHandlerUse Find(uint32_t id, hj::brx::StatusChain& status);
  size_t size();
  std::vector<uint32_t> LiveIdsForTest();

 private:
  friend class RequestHandlerUse;
  struct Entry {
    WebServiceRequestHandler* handler;  // null while only reserved
    bool erased = false;
    int uses = 0;
  };
  // Requests on many threads take, publish and erase ids at once: the ids are
  // spread over shards of their own lock, so they seldom wait for each other.
  struct Shard {
    std::mutex mutex;
    std::condition_variable released;
    std::map<uint32_t, Entry> entries;
  };
  static constexpr size_t kShards = 64;
  Shard& ShardOf(uint32_t id) { return shards_[id % kShards]; }
  void Release(uint32_t id);

  std::array<Shard, kShards> shards_;
  std::atomic<uint32_t> lastId_{0};
};

// The lookup of the exported request API.
struct KRRequestAPI {
  static RequestHandlerUse getWebServiceRequestHandler(uint32_t requestId,
                                                       hj::brx::StatusChain& status);
};

}  // namespace tarvel
