// The networking core stand-in: the process-wide ISarnXT3 with its table of
// registered services, each registration with its connections. Connections are
// carried in process. A registration's Shutdown is synchronous, so nothing of
// the core calls the service after it, and the library may be unloaded then.
// Safe from any thread; one lock guards the table.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "connection.h"
#include "networking/sarn_xt.h"

namespace sarncore {

class Core;

class Registration final : public hj::sarnXT::IRegistration {
 public:
  Registration(Core& core, std::wstring name, hj::sarnXT::IService2* service);

  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  void Reserved3() override {}
  void Reserved4() override {}
  void Shutdown(hj::sarnXT::CoreStatus& status) override;

  // A new connection with one reference for the caller, or null once shut down.
  Connection* Connect(std::uint32_t id, bool remote);

 private:
  ~Registration() = default;
  // Joins and lets go of the connections that died on their own.
  void ReapDead();

  Core& core_;
  const std::wstring name_;
  std::mutex mutex_;
  hj::sarnXT::IService2* service_;  // one reference, until shut down
  std::vector<Connection*> connections_;
  std::uint32_t count_ = 1;
};

class Core final : public hj::sarnXT::ISarnXT3 {
 public:
  Core() = default;
  ~Core();

  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  hj::sarnXT::ISocket* ConnectToService(const wchar_t* serviceName, bool remote,
                                        hj::sarnXT::CoreStatus& status) override;
  void Reserved4() override {}
  void Reserved5() override {}
  void Reserved6() override {}
  hj::sarnXT::IRegistration* RegisterService(const wchar_t* name, const wchar_t* type,
                                             const wchar_t* vendor, const wchar_t* version,
                                             const hj::sarnXT::ByteBlock* extra, std::uint8_t flag,
                                             hj::sarnXT::IService2* service,
                                             hj::sarnXT::CoreStatus& status) override;

  void Unregister(const std::wstring& name, const Registration* registration);
  std::uint32_t References() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::wstring, Registration*> services_;  // not owned: each lives by its count
  std::uint32_t references_ = 0;
  std::uint32_t nextConnection_ = 1;
};

Core& TheCore();

}  // namespace sarncore
