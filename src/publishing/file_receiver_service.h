// The networking service "WS_FILE_XFER": registers with the networking core and
// gives each client connection its FileReceiverConnection. Only peers on this
// machine are accepted. Called on the core's threads; reference counted, and
// the core may drop the last reference.
#pragma once

#include <atomic>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/ref_counted.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "hj/brx/task_allocator.h"
#include "networking/sarn_xt.h"
#include "publishing/file_transfer_types.h"

namespace belmix::file_transfer {

class FileReceiverService
    : public hj::brx::RefCountedImplementation<hj::sarnXT::IService2,
                                               hj::brx::RefCountedThreadSafePolicy>,
      public hj::brx::DLLAlloced {
 public:
  // Stores the callback first, so no connection misses it, then registers.
  // The caller holds the first reference before registration hands out another.
  FileReceiverService(const FileTransferSettings& settings, FileReceivedCallback callback);
  ~FileReceiverService() override;

  // Registration with the core; a refusal leaves its code in status.
  void Register(hj::sarnXT::ISarnXT3& core, hj::brx::StatusChain& status);

  hj::sarnXT::ISocketOwner* onServiceConnect(hj::sarnXT::ISocket* socket, std::uint64_t context,
                                             hj::sarnXT::CoreStatus& status) override;
  void onServiceConnect2(hj::sarnXT::ISocketOwner** result, hj::sarnXT::ISocket* socket,
                         std::uint64_t context, bool* accepted,
                         hj::sarnXT::CoreStatus& status) override;
  void onConnectionChange(std::uint64_t context, std::int32_t change,
                          hj::sarnXT::CoreStatus& status) override;

  // Ends the registration: afterwards the core calls nothing of this service.
  void notifyServerOfShutdown();
  void SetFileReceivedCallback(FileReceivedCallback callback) { callback_ = callback; }

 private:
  hj::brx::osdep::CriticalSection lock_;
  hj::sarnXT::IRegistration* registration_ = nullptr;
  std::atomic<FileReceivedCallback> callback_;
  const FileTransferSettings settings_;
  const hj::brx::WString installFolder_;
};

}  // namespace belmix::file_transfer
