// The open connections of a server, so that shutdown can close the idle ones and
// wait for the others. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace webserver {

class Connection;

class ConnectionTracker {
 public:
  void add(const std::shared_ptr<Connection>& connection);
  void remove(Connection* connection);
  size_t count();
  void stopIdle();   // asks every connection to close once it is idle
  void abortBusy();  // aborts the requests running on the connections (Connection::abortIfBusy)
  void watchLongRunning();  // Connection::watchIfLongRunning on every connection
  bool waitUntilEmpty(std::chrono::milliseconds timeout);

 private:
  // Taken out of the lock, so that none closes meanwhile.
  std::vector<std::shared_ptr<Connection>> live();

  std::mutex mutex_;
  std::condition_variable empty_;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> connections_;
};

}  // namespace webserver
