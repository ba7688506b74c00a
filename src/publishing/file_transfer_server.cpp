/*
 * Brings up the receiving side in a fixed order and takes it down in reverse: the networking
 * manager, then the core library, then the service and its registration. Each later step of the
 * constructor runs only if status has no error, and a failure leaves the members after it empty,
 * which the destructor allows for.
 */
#include "publishing/file_transfer_server.h"

#include <new>
#include <utility>

#include "hj/brx/exception.h"
#include "hj/brx/get_interface_call.h"
#include "hj/brx/osdep/known_folders.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/registry.h"
#include "hj/brx/status_codes.h"
#include "service_model/common/belmix_module.h"

namespace belmix::file_transfer {

using hj::brx::StatusChain;
using hj::brx::WString;

WString NetworkingCoreFolder() {
  try {
    const hj::brx::osdep::RegKey key(hj::brx::osdep::RegKey::kLocalMachine, WString(L"SarnXT"));
    return key.GetStringValue(WString(L"installDir"));
  } catch (const hj::brx::exception::Exception&) {
    return hj::brx::osdep::JoinPath(hj::brx::osdep::GetHJSharedDir64(), WString(L"Sarn XT"));
  }
}

FileTransferSettings ConfiguredFileTransferSettings() {
  FileTransferSettings settings;
  StatusChain status;
  if (const Options* options = GetOptions(status)) {
    // Widened to 64 bits before the shift: 2048 megabytes shifted by 20 is 2147483648, which no
    // longer fits a signed 32-bit integer.
    settings.maximumPackageBytes =
        static_cast<std::uint64_t>(options->IntValue(kMaximumPackageSizeInMegabytes)) << 20;
  }
  return settings;
}

FileTransferServer::FileTransferServer(StatusChain& status, FileReceivedCallback callback,
                                       const FileTransferSettings& settings) {
  try {
    sarnManager_ = std::make_unique<ukm::SarnManager>(true, true, false, false);
  } catch (const hj::brx::exception::Exception& caught) {
    status.SetFromException(caught);  // the manager has ended the sockets again
  }
  if (status.IsError()) return;
  LoadCore(status);
  if (status.IsError()) return;
  try {
    service_ =
        hj::brx::RefPtr<FileReceiverService>::Share(new FileReceiverService(settings, callback));
  } catch (const std::bad_alloc&) {
    status.SetError(hj::brx::kStatusOutOfMemory);
    return;
  }
  service_->Register(*core_, status);
}

FileTransferServer::~FileTransferServer() {
  // The registration ends before the core is released, and the core is released before its library
  // is unloaded, since Release runs code inside that library.
  if (service_) {
    service_->notifyServerOfShutdown();
    service_.Reset();
  }
  if (core_ != nullptr) std::exchange(core_, nullptr)->Release();
  coreLibrary_.Unload();
  sarnManager_.reset();
}

void FileTransferServer::SetFileReceivedCallback(FileReceivedCallback callback) {
  if (service_) service_->SetFileReceivedCallback(callback);
}

void FileTransferServer::LoadCore(StatusChain& status) {
  const WString name(hj::sarnXT::kCoreLibraryName);
  // Starts as failed, so that an exception thrown before the first attempt has an outcome still
  // leads to the second one.
  status.SetCode(hj::brx::kStatusFail);
  try {
    TryLoadCore(hj::brx::osdep::JoinPath(NetworkingCoreFolder(), name), status);
  } catch (const hj::brx::exception::Exception&) {
    // No folder to look in: the system's search below.
  }
  if (status.IsError()) {
    status.SetCode(hj::brx::kStatusFail);
    TryLoadCore(name, status);
  }
}

void FileTransferServer::TryLoadCore(const WString& name, StatusChain& status) {
  // Declared before result, so on an early return the interface is released first and the library
  // goes after it.
  hj::brx::osdep::SharedLibrary library(name);
  const hj::brx::GetInterfaceCall call(hj::sarnXT::kSarnXT3Version, status);
  hj::brx::RefPtr<hj::sarnXT::IRefCounted> result;
  call.Call(library, result);
  if (status.IsError()) return;
  // Success without an interface would leave a server that never receives.
  if (!result) {
    status.SetError(hj::brx::kStatusFail);
    return;
  }
  auto* core = dynamic_cast<hj::sarnXT::ISarnXT3*>(result.Get());
  if (core == nullptr) {
    result.Reset();
    hj::brx::ReportInterfaceNotCastable();
    status.SetError(hj::brx::kStatusFail);
    return;
  }
  result.Detach();
  core_ = core;
  // The swap keeps the library with the server for as long as core_ is used; left in the local, it
  // would go at the end of this function.
  coreLibrary_.Swap(library);
}

}  // namespace belmix::file_transfer
