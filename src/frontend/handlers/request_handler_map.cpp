// The registry of live requests.
#include "frontend/handlers/request_handler_map.h"

#include <algorithm>
#include <utility>

#include "frontend/common/frontend_status.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

// Keeps live requests findable by id across 64 separately locked shards. An id moves from Reserve,
// which stores an empty entry, through Publish, which gives it a handler, to Erase, which removes
// it. Find hands out a RequestHandlerUse that raises the entry's use count, and destroying or
// overwriting that object lowers it through RequestHandlerMap::Release, waking a waiting Erase.
// Moving a use empties its source, so each count is given back once.
RequestHandlerUse::RequestHandlerUse(RequestHandlerUse&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      id_(other.id_),
      handler_(std::exchange(other.handler_, nullptr)) {}

RequestHandlerUse& RequestHandlerUse::operator=(RequestHandlerUse&& other) noexcept {
  // Self-assignment must be skipped, since Release would drop the very handler being moved.
  // Otherwise the old use goes first; left counted, it would block Erase of its id for good.
  if (this != &other) {
    Release();
    map_ = std::exchange(other.map_, nullptr);
    id_ = other.id_;
    handler_ = std::exchange(other.handler_, nullptr);
  }
  return *this;
}

RequestHandlerUse::~RequestHandlerUse() { Release(); }

void RequestHandlerUse::Release() {
  if (map_ != nullptr) map_->Release(id_);
  map_ = nullptr;
  handler_ = nullptr;
}

RequestHandlerMap& RequestHandlerMap::Instance() {
  static RequestHandlerMap map;
  return map;
}

uint32_t RequestHandlerMap::Reserve() {
  // The atomic counter gives concurrent callers different candidates. After 4294967295 the sum
  // wraps to 0, which is skipped; if 1 is still held, emplace fails and 2 is tried.
  for (;;) {
    const uint32_t id = lastId_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0) continue;
    Shard& shard = ShardOf(id);
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.entries.emplace(id, Entry{nullptr}).second) return id;
  }
}

void RequestHandlerMap::Publish(uint32_t id, WebServiceRequestHandler* handler) {
  Shard& shard = ShardOf(id);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.entries.find(id);
  if (found != shard.entries.end()) found->second.handler = handler;
}

void RequestHandlerMap::ResetIds(uint32_t last) { lastId_.store(last, std::memory_order_relaxed); }

bool RequestHandlerMap::InsertForTest(uint32_t id, WebServiceRequestHandler* handler) {
  Shard& shard = ShardOf(id);
  std::lock_guard<std::mutex> lock(shard.mutex);
  return shard.entries.emplace(id, Entry{handler}).second;
}

void RequestHandlerMap::Erase(uint32_t id) {
  Shard& shard = ShardOf(id);
  std::unique_lock<std::mutex> lock(shard.mutex);
  const auto found = shard.entries.find(id);
  if (found == shard.entries.end()) return;
  // Marked before waiting so that Find adds no new uses and the count can only fall. The entry
  // stays in the map meanwhile, so Reserve cannot reissue the id. A thread holding a use of this
  // id must drop it first, or it waits for itself.
  found->second.erased = true;
  shard.released.wait(lock, [&] { return found->second.uses == 0; });
  shard.entries.erase(found);
}

RequestHandlerUse RequestHandlerMap::Find(uint32_t id, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestApi,
                                            "KRRequestAPI::getWebServiceRequestHandler");
  if (status.IsError()) {
    HJ_TRACE_DETAIL(scope, "Error set on function entry.\n");
    return {};
  }
  Shard& shard = ShardOf(id);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.entries.find(id);
  if (found == shard.entries.end() || found->second.erased || found->second.handler == nullptr) {
    HJ_TRACE_DETAIL(scope, "Error: Invalid request ID passed in!\n");
    status.SetError(kStatusInvalidRequestId);
    return {};
  }
  // Counted under the same lock as the check, so Erase cannot remove the entry in between.
  ++found->second.uses;
  return RequestHandlerUse(this, id, found->second.handler);
}

void RequestHandlerMap::Release(uint32_t id) {
  Shard& shard = ShardOf(id);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.entries.find(id);
  if (found != shard.entries.end() && --found->second.uses == 0) shard.released.notify_all();
}

// Includes reserved and half-erased entries. Shards are locked in turn, so the sum is no snapshot
// while others change the map.
size_t RequestHandlerMap::size() {
  size_t count = 0;
  for (Shard& shard : shards_) {
    std::lock_guard<std::mutex> lock(shard.mutex);
    count += shard.entries.size();
  }
  return count;
}

std::vector<uint32_t> RequestHandlerMap::LiveIdsForTest() {
  std::vector<uint32_t> ids;
  for (Shard& shard : shards_) {
    std::lock_guard<std::mutex> lock(shard.mutex);
    for (const auto& entry : shard.entries) {
      if (!entry.second.erased && entry.second.handler != nullptr) ids.push_back(entry.first);
    }
  }
  // Shard order is not id order: 64 sits in shard 0 and comes before 1.
  std::sort(ids.begin(), ids.end());
  return ids;
}

RequestHandlerUse KRRequestAPI::getWebServiceRequestHandler(uint32_t requestId,
                                                            hj::brx::StatusChain& status) {
  return RequestHandlerMap::Instance().Find(requestId, status);
}

}  // namespace tarvel
