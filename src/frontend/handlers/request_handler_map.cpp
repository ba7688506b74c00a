// The registry of live requests.
#include "frontend/handlers/request_handler_map.h"

#include <utility>

#include "frontend/common/frontend_status.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

RequestHandlerUse::RequestHandlerUse(RequestHandlerUse&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      id_(other.id_),
      handler_(std::exchange(other.handler_, nullptr)) {}

RequestHandlerUse& RequestHandlerUse::operator=(RequestHandlerUse&& other) noexcept {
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
  std::lock_guard<std::mutex> lock(mutex_);
  for (;;) {
    const uint32_t id = ++lastId_;
    if (id != 0 && entries_.emplace(id, Entry{nullptr}).second) return id;
  }
}

void RequestHandlerMap::Publish(uint32_t id, WebServiceRequestHandler* handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(id);
  if (found != entries_.end()) found->second.handler = handler;
}

void RequestHandlerMap::ResetIds(uint32_t last) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastId_ = last;
}

bool RequestHandlerMap::Insert(uint32_t id, WebServiceRequestHandler* handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.emplace(id, Entry{handler}).second;
}

void RequestHandlerMap::Erase(uint32_t id) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = entries_.find(id);
  if (found == entries_.end()) return;
  found->second.erased = true;
  released_.wait(lock, [&] { return found->second.uses == 0; });
  entries_.erase(found);
}

RequestHandlerUse RequestHandlerMap::Find(uint32_t id, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestApi,
                                            "KRRequestAPI::getWebServiceRequestHandler");
  if (status.IsError()) {
    HJ_TRACE_DETAIL(scope, "Error set on function entry.\n");
    return {};
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(id);
  if (found == entries_.end() || found->second.erased || found->second.handler == nullptr) {
    HJ_TRACE_DETAIL(scope, "Error: Invalid request ID passed in!\n");
    status.SetError(kStatusInvalidRequestId);
    return {};
  }
  ++found->second.uses;
  return RequestHandlerUse(this, id, found->second.handler);
}

void RequestHandlerMap::Release(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(id);
  if (found != entries_.end() && --found->second.uses == 0) released_.notify_all();
}

size_t RequestHandlerMap::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::vector<uint32_t> RequestHandlerMap::LiveIdsForTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> ids;
  for (const auto& entry : entries_) {
    if (!entry.second.erased && entry.second.handler != nullptr) ids.push_back(entry.first);
  }
  return ids;
}

RequestHandlerUse KRRequestAPI::getWebServiceRequestHandler(uint32_t requestId,
                                                            hj::brx::StatusChain& status) {
  return RequestHandlerMap::Instance().Find(requestId, status);
}

}  // namespace tarvel
