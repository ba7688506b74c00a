// One client connection of the package file-transfer service: it receives the
// begin, block and end messages of each transfer, writes the bytes to a
// temporary file in the install folder and moves the finished package into
// place. It keeps no lock: the networking core delivers one connection's
// messages one at a time. Reference counted; the core may drop the last one.
#pragma once

#include <atomic>
#include <cstdint>

#include "hj/brx/osdep/binary_file.h"
#include "hj/brx/ref_counted.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "hj/brx/task_allocator.h"
#include "networking/sarn_xt.h"
#include "publishing/file_transfer_types.h"

namespace belmix::file_transfer {

class FileReceiverConnection
    : public hj::brx::RefCountedImplementation<hj::sarnXT::ISocketOwner,
                                               hj::brx::RefCountedThreadSafePolicy>,
      public hj::brx::DLLAlloced {
 public:
  // Takes a reference to socket. installFolder ends with a separator.
  FileReceiverConnection(hj::sarnXT::ISocket* socket, const hj::brx::WString& installFolder,
                         const FileTransferSettings& settings);
  ~FileReceiverConnection() override;

  void receive(std::uint8_t type, std::uint64_t context, const hj::sarnXT::ByteBlock& payload,
               hj::sarnXT::CoreStatus& status) override;
  void status(std::int32_t state, std::uint64_t context, hj::sarnXT::CoreStatus& status) override;
  void onAccessTokenChange(std::uint64_t token, hj::sarnXT::CoreStatus& status) override;
  void configure() override;

  std::uint32_t getConnectionNumber() const { return number_; }
  void setFileReceivedCallback(FileReceivedCallback callback) { callback_ = callback; }

  // The whole message in the runtime's own status, exceptions included.
  void Receive(std::uint8_t type, const hj::sarnXT::ByteBlock& payload,
               hj::brx::StatusChain& status);

 private:
  void BeginFileTransfer(const hj::sarnXT::ByteBlock& payload, hj::brx::StatusChain& status);
  void ReceiveFileBlock(const hj::sarnXT::ByteBlock& payload, hj::brx::StatusChain& status);
  void EndFileTransfer(const hj::sarnXT::ByteBlock& payload, hj::brx::StatusChain& status);
  // False when the joined path would not lie inside folder.
  bool SetTempFileName(const hj::brx::WString& folder, const hj::brx::WString& name);
  // Reads and checks the name; false (status set) when it is refused.
  bool ReadFileName(const hj::sarnXT::ByteBlock& payload, hj::brx::StatusChain& status);
  void RefuseName(const hj::brx::WString& name, hj::brx::StatusChain& status) const;
  void OpenTempFile(hj::brx::StatusChain& status);
  // Closes and deletes the temporary file and returns to idle.
  void AbandonTransfer();
  void MoveIntoPlace(hj::brx::StatusChain& status);

  const std::uint32_t number_;
  hj::sarnXT::ISocket* socket_;  // one reference, until dead
  bool inProgress_ = false;
  const hj::brx::WString installFolder_;
  const std::uint64_t maximumBytes_;
  hj::brx::WString fileName_;
  hj::brx::WString tempPath_;
  hj::brx::osdep::BinaryFile file_;
  std::uint32_t blockCount_ = 0;
  std::uint64_t byteCount_ = 0;
  std::atomic<FileReceivedCallback> callback_{nullptr};
};

// Whether a received file name may name a package in the install folder: not
// empty, not "." or "..", no NUL, control character, '\', '/' or ':', and a
// service name before the suffix ".krws".
bool IsAcceptablePackageName(const hj::brx::WString& name);

// "<install folder>/" below the public application-data folder.
hj::brx::WString PackageInstallFolder();

}  // namespace belmix::file_transfer
