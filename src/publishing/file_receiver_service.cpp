/*
 * Answers the networking core when a client wants to send packages. After construction the owner
 * calls Register, which hands this object to the core; the core then calls onServiceConnect2 for a
 * new peer and gets back a connection that has its own copies of the size limit, folder and
 * callback. notifyServerOfShutdown ends the registration. The registration pointer is guarded by
 * lock_ and the callback is atomic, because calls may come on different threads.
 */
#include "publishing/file_receiver_service.h"

#include <utility>

#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_codes.h"
#include "publishing/file_receiver_connection.h"
#include "service_model/common/belmix_logger.h"

namespace belmix::file_transfer {

namespace {
constexpr wchar_t kServiceName[] = L"WS_FILE_XFER";
}

FileReceiverService::FileReceiverService(const FileTransferSettings& settings,
                                         FileReceivedCallback callback)
    : callback_(callback), settings_(settings), installFolder_(PackageInstallFolder()) {}

FileReceiverService::~FileReceiverService() {
  lock_.Lock();
  if (registration_ != nullptr) std::exchange(registration_, nullptr)->Release();
  lock_.Unlock();
}

// The object passes itself to the core here and not in the constructor, so that the caller can
// hold a counted reference first; otherwise the core taking and dropping its own could destroy the
// service in the middle of the call.
void FileReceiverService::Register(hj::sarnXT::ISarnXT3& core, hj::brx::StatusChain& status) {
  static constexpr const char* kFunction = "FileReceiverService::FileReceiverService";
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagReceiverService, kFunction);
  const hj::sarnXT::ByteBlock empty{nullptr, 0};
  hj::sarnXT::CoreStatus coreStatus;
  // The core takes its own reference to this service when it keeps it.
  hj::sarnXT::IRegistration* registration = core.RegisterService(
      kServiceName, kServiceName, L"HJ", L"1.0.0.0", &empty, 1, this, coreStatus);
  status.SetCode(coreStatus.code);
  if (status.IsError()) {
    // A refusal may still come with a registration object, whose reference would leak if it were
    // not released.
    if (registration != nullptr) registration->Release();
    hj::traceengine::TraceError(Logger(), kFunction,
                                "File transfer server unable to register with SarnXT [status=%d]\n",
                                status.code);
    return;
  }
  // Success without a registration counts as a failure, since there would be nothing to shut down
  // later.
  if (registration == nullptr) {
    status.SetError(hj::brx::kStatusFail);
    return;
  }
  lock_.Lock();
  registration_ = registration;
  lock_.Unlock();
  HJ_TRACE(Logger(), kTagReceiverServiceDetail, kFunction,
           "File transfer server waiting for connections...\n");
}

hj::sarnXT::ISocketOwner* FileReceiverService::onServiceConnect(hj::sarnXT::ISocket*, std::uint64_t,
                                                                hj::sarnXT::CoreStatus&) {
  hj::traceengine::TraceError(Logger(), "FileReceiverService::onServiceConnect",
                              "Method should never have been called");
  return nullptr;
}

void FileReceiverService::onServiceConnect2(hj::sarnXT::ISocketOwner** result,
                                            hj::sarnXT::ISocket* socket, std::uint64_t,
                                            bool* accepted, hj::sarnXT::CoreStatus& status) {
  static constexpr const char* kFunction = "FileReceiverService::onServiceConnect2";
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagReceiverService, kFunction);
  *result = nullptr;
  *accepted = false;
  // Every package received is installed and may carry native code: only a
  // peer on this machine may send one.
  if (socket == nullptr || !socket->IsPeerLocal()) {
    hj::traceengine::TraceError(Logger(), kFunction, "Connection from a remote peer refused");
    status.code = kStatusTransferRefused;
    return;
  }
  // Both outputs keep their refusing values until the connection is complete, so an exception on
  // the way leaves the core with no owner. Detach then passes the reference held here to the core.
  try {
    auto connection = hj::brx::RefPtr<FileReceiverConnection>::Share(
        new FileReceiverConnection(socket, installFolder_, settings_));
    connection->setFileReceivedCallback(callback_.load());
    HJ_TRACE(Logger(), kTagReceiverServiceDetail, kFunction, "Connection %u established\n",
             connection->getConnectionNumber());
    *result = connection.Detach();
    *accepted = true;
    status.code = 0;
  } catch (...) {
    status.code = hj::brx::kStatusOutOfMemory;
  }
}

void FileReceiverService::onConnectionChange(std::uint64_t, std::int32_t,
                                             hj::sarnXT::CoreStatus& status) {
  status.code = 0;
}

void FileReceiverService::notifyServerOfShutdown() {
  static constexpr const char* kFunction = "FileReceiverService::notifyServerOfShutdown";
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagReceiverService, kFunction);
  lock_.Lock();
  // The pointer is taken out under the lock, so a second call, or the destructor, finds null and
  // the registration is released once. Shutdown runs after the unlock, so a slow one does not hold
  // up others waiting for the lock.
  hj::sarnXT::IRegistration* registration = std::exchange(registration_, nullptr);
  lock_.Unlock();
  if (registration != nullptr) {
    hj::sarnXT::CoreStatus own;
    registration->Shutdown(own);
    registration->Release();
  }
  HJ_TRACE(Logger(), kTagReceiverServiceDetail, kFunction,
           "All connections closed, file transfer server shutting down...\n");
}

}  // namespace belmix::file_transfer
