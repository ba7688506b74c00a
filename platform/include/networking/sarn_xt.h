// The binary interface of the networking core "hjsarncor": services register by
// name and receive connections, whose messages the core delivers on threads of
// its own, one connection's messages one at a time. Objects are reference
// counted across the library boundary; each side deletes its own objects.
#pragma once

#include <cstdint>

#define HJ_SARNXT_API __attribute__((visibility("default")))

namespace hj::sarnXT {

// The two leading slots of every interface.
class HJ_SARNXT_API IRefCounted {
 public:
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IRefCounted() = default;
};

// What every operation reports: 0 success, negative an error.
struct CoreStatus {
  std::int32_t code = 0;
  bool IsError() const { return code < 0; }
};

struct ByteBlock {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
};

// Connection states reported to a socket owner.
constexpr std::int32_t kDisconnected = 6;
constexpr std::int32_t kDead = 7;

// Codes of the core's own refusals.
constexpr std::int32_t kCoreNotStarted =
    static_cast<std::int32_t>(0x8ABD0001u);  // socket layer not started
constexpr std::int32_t kCoreNameInUse = static_cast<std::int32_t>(0x8ABD0002u);
constexpr std::int32_t kCoreNoService = static_cast<std::int32_t>(0x8ABD0003u);
constexpr std::int32_t kCoreRefused =
    static_cast<std::int32_t>(0x8ABD0004u);  // connection refused or dead
constexpr std::int32_t kCoreBadVersion = static_cast<std::int32_t>(0x8ABD0005u);

// One end of a connection. The service side gets it in onServiceConnect2; a
// client gets its own end from ConnectToService.
class HJ_SARNXT_API ISocket : public IRefCounted {
 public:
  // Client end: queues one message behind those already queued.
  virtual void Send(std::uint8_t type, const ByteBlock& payload, CoreStatus& status) = 0;  // 3
  virtual std::uint32_t Id() = 0;                                                          // 4
  // Whether the peer is on this machine (in-process or loopback).
  virtual bool IsPeerLocal() = 0;  // 5
  // Client end: waits until every queued message was delivered or the
  // connection died.
  virtual void WaitIdle() = 0;  // 6
  virtual bool IsDead() = 0;    // 7
  // Client end: the last error status the service side returned (0 if none).
  virtual std::int32_t LastErrorForTest() = 0;  // 8
  virtual void Reserved9() = 0;                 // 9
  // Ends the connection: the service side is told k_DISCONNECTED, then k_DEAD.
  // Idempotent.
  virtual void Close(CoreStatus& status) = 0;  // 10

 protected:
  ~ISocket() = default;
};

// The service side's object for one connection, implemented by the service.
class HJ_SARNXT_API ISocketOwner : public IRefCounted {
 public:
  virtual void receive(std::uint8_t type, std::uint64_t context, const ByteBlock& payload,
                       CoreStatus& status) = 0;
  virtual void status(std::int32_t state, std::uint64_t context, CoreStatus& status) = 0;
  virtual void onAccessTokenChange(std::uint64_t token, CoreStatus& status) = 0;
  virtual void configure() = 0;

 protected:
  ~ISocketOwner() = default;
};

class HJ_SARNXT_API IService : public IRefCounted {
 public:
  virtual ISocketOwner* onServiceConnect(ISocket* socket, std::uint64_t context,
                                         CoreStatus& status) = 0;

 protected:
  ~IService() = default;
};

class HJ_SARNXT_API IService2 : public IService {
 public:
  // Gives the core one reference in *result; *accepted false refuses.
  virtual void onServiceConnect2(ISocketOwner** result, ISocket* socket, std::uint64_t context,
                                 bool* accepted, CoreStatus& status) = 0;
  virtual void onConnectionChange(std::uint64_t context, std::int32_t change,
                                  CoreStatus& status) = 0;

 protected:
  ~IService2() = default;
};

class HJ_SARNXT_API IRegistration : public IRefCounted {
 public:
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  // Synchronous: refuses new connections, ends every connection of the
  // service, joins their threads and drops every reference to the service's
  // objects before it returns.
  virtual void Shutdown(CoreStatus& status) = 0;  // 5

 protected:
  ~IRegistration() = default;
};

// The core, interface version 2001.
class HJ_SARNXT_API ISarnXT3 : public IRefCounted {
 public:
  // The client side of a connection to a registered service; null and an
  // error when the name is unknown or the service refuses. remote marks the
  // peer as coming from another machine.
  virtual ISocket* ConnectToService(const wchar_t* serviceName, bool remote,
                                    CoreStatus& status) = 0;  // 3
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  virtual void Reserved6() = 0;
  // The core keeps its own reference to service; the caller owns the result.
  virtual IRegistration* RegisterService(const wchar_t* name, const wchar_t* type,
                                         const wchar_t* vendor, const wchar_t* version,
                                         const ByteBlock* extra, std::uint8_t flag,
                                         IService2* service, CoreStatus& status) = 0;  // 7

 protected:
  ~ISarnXT3() = default;
};

constexpr std::uint32_t kSarnXT3Version = 2001;
constexpr const char* kCoreLibraryName = "hjsarncor";

// The export "GetInterface". statusCode points at the caller's status, whose
// first member is its 32-bit code; the core sets it. The result holds one
// reference for the caller.
using GetInterfaceFunction = IRefCounted* (*)(std::uint32_t version, std::int32_t* statusCode);

}  // namespace hj::sarnXT
