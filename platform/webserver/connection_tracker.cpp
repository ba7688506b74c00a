// Open connections of a server.
#include "connection_tracker.h"

#include "connection.h"

namespace webserver {

// Keeps a list of open connections by address and passes server-wide calls on to them. Entries are
// weak pointers, so being listed keeps no connection alive. The broadcasts first copy the live
// ones out under the mutex, then call them without it, so a connection may remove itself
// meanwhile.
void ConnectionTracker::add(const std::shared_ptr<Connection>& connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.emplace(connection.get(), connection);
}

void ConnectionTracker::remove(Connection* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
  // Wakes waitUntilEmpty only once the last entry has gone.
  if (connections_.empty()) empty_.notify_all();
}

size_t ConnectionTracker::count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

std::vector<std::shared_ptr<Connection>> ConnectionTracker::live() {
  std::vector<std::shared_ptr<Connection>> result;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& item : connections_) {
    // An entry whose connection is already being destroyed yields null and is left out.
    if (auto connection = item.second.lock()) result.push_back(std::move(connection));
  }
  return result;
}

void ConnectionTracker::stopIdle() {
  for (const auto& connection : live()) connection->stopIfIdle();
}

void ConnectionTracker::abortBusy() {
  for (const auto& connection : live()) connection->abortIfBusy();
}

void ConnectionTracker::watchLongRunning() {
  for (const auto& connection : live()) connection->watchIfLongRunning();
}

bool ConnectionTracker::waitUntilEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return empty_.wait_for(lock, timeout, [this] { return connections_.empty(); });
}

}  // namespace webserver
