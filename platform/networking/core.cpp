/*
 * Keeps a table from service name to Registration and turns a connect by name into a Connection on
 * the registered service. RegisterService fills the table, ConnectToService looks a name up and
 * lets the Registration create and start the Connection, and Shutdown takes the name out and ends
 * what is left. Locks are taken in the order Core, Registration, Connection: ConnectToService
 * calls AddRef with the table locked, so a Registration must not call the Core while holding its
 * own mutex_. Threads are joined with neither the table's nor the registration's lock held.
 */
#include "core.h"

#include <utility>

#include "networking/rivave.h"

namespace sarncore {

using hj::sarnXT::CoreStatus;

Registration::Registration(Core& core, std::wstring name, hj::sarnXT::IService2* service)
    : core_(core), name_(std::move(name)), service_(service) {
  service_->AddRef();
}

std::uint32_t Registration::AddRef() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++count_;
}

std::uint32_t Registration::Release() {
  std::uint32_t remaining;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    remaining = --count_;
  }
  // The lock's scope has ended here because Shutdown takes mutex_ again and delete destroys it.
  // After an explicit Shutdown, this second one finds nothing left to do.
  if (remaining == 0) {
    CoreStatus ignored;
    Shutdown(ignored);
    delete this;
  }
  return remaining;
}

Connection* Registration::Connect(std::uint32_t id, bool remote) {
  // Called before the lock, as ReapDead takes the same non-recursive mutex_.
  ReapDead();
  std::lock_guard<std::mutex> lock(mutex_);
  // This check and the push_back share one lock with the swap in Shutdown: either Shutdown sees
  // the new connection and joins it, or this call sees the null service_.
  if (service_ == nullptr) return nullptr;
  auto* connection = new Connection(id, service_, remote);
  connection->AddRef();  // the registration's own, until the thread is joined
  connections_.push_back(connection);
  connection->Start();
  return connection;
}

void Registration::ReapDead() {
  std::vector<Connection*> dead;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->IsDead()) {
        dead.push_back(*it);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Connection* connection : dead) {
    // A dead connection still has a thread to join; KillAndJoin then queues nothing more.
    connection->KillAndJoin();
    connection->Release();
  }
}

void Registration::Shutdown(CoreStatus& status) {
  status.code = 0;
  // Taking the name out first stops new lookups; a connect that already found this registration
  // gets null from Connect once service_ is cleared.
  core_.Unregister(name_, this);
  std::vector<Connection*> connections;
  hj::sarnXT::IService2* service;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
    service = std::exchange(service_, nullptr);
  }
  for (Connection* connection : connections) {
    connection->KillAndJoin();
    connection->Release();
  }
  if (service != nullptr) service->Release();
}

Core::~Core() {
  // A backstop for registrations never shut down: no thread of ours may
  // outlive the library.
  std::vector<Registration*> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works on a copy because Shutdown calls Unregister, which locks mutex_ and erases from
    // services_.
    for (auto& entry : services_) left.push_back(entry.second);
  }
  for (Registration* registration : left) {
    CoreStatus ignored;
    registration->Shutdown(ignored);
  }
}

// The core is a static object; counts are kept for tests only.
std::uint32_t Core::AddRef() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++references_;
}

std::uint32_t Core::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (references_ > 0) --references_;
  return references_;
}

std::uint32_t Core::References() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return references_;
}

hj::sarnXT::ISocket* Core::ConnectToService(const wchar_t* serviceName, bool remote,
                                            CoreStatus& status) {
  Registration* registration = nullptr;
  std::uint32_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = services_.find(serviceName == nullptr ? L"" : serviceName);
    if (found != services_.end()) {
      registration = found->second;
      // Taken while the table is locked, so the registration stays alive for the Connect below,
      // after the lock is gone.
      registration->AddRef();
      id = nextConnection_++;
    }
  }
  if (registration == nullptr) {
    status.code = hj::sarnXT::kCoreNoService;
    return nullptr;
  }
  Connection* connection = registration->Connect(id, remote);
  // This may be the last reference and so shut the registration down; the connection then dies,
  // but the pointer stays valid through the caller's own reference.
  registration->Release();
  status.code = connection == nullptr ? hj::sarnXT::kCoreNoService : 0;
  return connection;
}

hj::sarnXT::IRegistration* Core::RegisterService(const wchar_t* name, const wchar_t*,
                                                 const wchar_t*, const wchar_t*,
                                                 const hj::sarnXT::ByteBlock*, std::uint8_t,
                                                 hj::sarnXT::IService2* service,
                                                 CoreStatus& status) {
#ifdef SARNCORE_REFUSE_REGISTRATION
  (void)name;
  (void)service;
  status.code = hj::sarnXT::kCoreRefused;
  return nullptr;
#else
  if (RivaveStartedCount() <= 0) {
    status.code = hj::sarnXT::kCoreNotStarted;
    return nullptr;
  }
  if (name == nullptr || service == nullptr) {
    status.code = hj::sarnXT::kCoreRefused;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // The check and the insertion below happen under one lock, so two threads cannot both register
  // the same name.
  if (services_.count(name) != 0) {
    status.code = hj::sarnXT::kCoreNameInUse;
    return nullptr;
  }
  auto* registration = new Registration(*this, name, service);
  // The table holds no reference; the count of 1 from construction belongs to the caller.
  services_[name] = registration;
  status.code = 0;
  return registration;
#endif
}

void Core::Unregister(const std::wstring& name, const Registration* registration) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = services_.find(name);
  // The pointer is compared because the name may have a new holder. If A shuts down, B registers
  // the same name and A's last Release runs Shutdown again, B's entry must stay.
  if (found != services_.end() && found->second == registration) services_.erase(found);
}

Core& TheCore() {
  static Core core;
  return core;
}

}  // namespace sarncore
