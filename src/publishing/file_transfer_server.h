// The process-wide receiver of service packages: it starts networking and the
// companion service, loads the networking core "hjsarncor", and registers the
// file-transfer service that writes each received package into the install
// folder and hands its path to the callback. Built and destroyed on one thread
// (under the runtime lock); the callback runs on the core's threads.
#pragma once

#include <memory>

#include "hj/brx/osdep/shared_library.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/status_chain.h"
#include "networking/sarn_xt.h"
#include "publishing/file_receiver_service.h"
#include "publishing/file_transfer_types.h"
#include "publishing/sarn_manager.h"

namespace belmix::file_transfer {

class FileTransferServer {
 public:
  // A failure leaves its error in status; the owner then deletes the server.
  // The callback is in place before the service registers.
  explicit FileTransferServer(
      hj::brx::StatusChain& status, FileReceivedCallback callback = nullptr,
      const FileTransferSettings& settings = ConfiguredFileTransferSettings());
  ~FileTransferServer();
  FileTransferServer(const FileTransferServer&) = delete;
  FileTransferServer& operator=(const FileTransferServer&) = delete;

  // For connections created from now on.
  void SetFileReceivedCallback(FileReceivedCallback callback);

 private:
  void LoadCore(hj::brx::StatusChain& status);
  // One attempt with the library at name; its outcome is left in status.
  void TryLoadCore(const hj::brx::WString& name, hj::brx::StatusChain& status);

  std::unique_ptr<ukm::SarnManager> sarnManager_;
  hj::brx::osdep::SharedLibrary coreLibrary_;
  hj::sarnXT::ISarnXT3* core_ = nullptr;  // one reference, released before the library
  hj::brx::RefPtr<FileReceiverService> service_;
};

// The "installDir" value of HKLM\Software\Veltrane\SarnXT; without it, the
// maker's 64-bit shared folder joined with "Sarn XT".
hj::brx::WString NetworkingCoreFolder();

}  // namespace belmix::file_transfer
