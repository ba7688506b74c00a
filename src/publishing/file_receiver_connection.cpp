/*
 * Takes the messages of one peer's package transfer and turns them into a finished file in the
 * install folder. Receive dispatches on the message type: a begin checks the name and opens a
 * temporary file, blocks are appended to it, and an end closes it and lets MoveIntoPlace move it
 * and run the callback. The flag inProgress_ separates idle from receiving, so blocks or an end
 * without a begin are refused. Failures of size, write, close or move go through AbandonTransfer,
 * which deletes the partial file and returns to idle.
 */
#include "publishing/file_receiver_connection.h"

#include <cwchar>
#include <utility>

#include "hj/brx/exception.h"
#include "hj/brx/guid.h"
#include "hj/brx/osdep/confined_path.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/status_codes.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/packages/package_name.h"
#include "service_model/common/service_model_status.h"
#include "service_model/common/services_tree.h"

namespace belmix::file_transfer {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::sarnXT::ByteBlock;

namespace {

// Shared by all connections of the process and atomic, since connections may be created on several
// of the core's threads. The constructor adds one to the value it fetched, so with a start of 1000
// the first connection is number 1001.
std::atomic<std::uint32_t> g_connectionCounter{kConnectionCounterStart};

constexpr wchar_t kPackageSuffix[] = L".krws";
constexpr std::uint32_t kPackageSuffixLength = sizeof(kPackageSuffix) / sizeof(wchar_t) - 1;

const char* NameOf(std::uint8_t type) {
  switch (type) {
    case kFileBlock: return "Received: FILE BLOCK";
    case kBeginFileTransfer: return "Received: BEGIN FILE TRANSFER";
    default: return "Received: END FILE TRANSFER";
  }
}

}  // namespace

// The loop goes by Length() and not to the first NUL, so a NUL inside the name is found by the
// test for characters below 0x20. Separators and colons are barred because the name is later
// joined to the install folder and must stay a plain file name there.
bool IsAcceptablePackageName(const WString& name) {
  if (name.IsEmpty() || name == L"." || name == L"..") return false;
  const wchar_t* text = name.c_str();
  for (std::uint32_t i = 0; i < name.Length(); ++i) {
    const wchar_t ch = text[i];
    if (ch < 0x20 || ch == 0x7F || ch == L'\\' || ch == L'/' || ch == L':') return false;
  }
  WString normalised = name;  // the suffix in any case, as the install folder takes it
  // NormalisePackageExtension changes its argument, hence the copy. The length must exceed the
  // suffix: ".krws" has 5 characters and fails 5 > 5, while "a.krws" has 6 and goes on to the
  // suffix check.
  return name.Length() > kPackageSuffixLength && belmix::NormalisePackageExtension(normalised);
}

WString PackageInstallFolder() { return ServicesTree::Install(); }

FileReceiverConnection::FileReceiverConnection(hj::sarnXT::ISocket* socket,
                                               const WString& installFolder,
                                               const FileTransferSettings& settings)
    : number_(g_connectionCounter.fetch_add(1) + 1),
      socket_(socket),
      installFolder_(installFolder),
      maximumBytes_(settings.maximumPackageBytes) {
  if (socket_ != nullptr) socket_->AddRef();
}

// A transfer cut off by the connection's end leaves nothing behind.
FileReceiverConnection::~FileReceiverConnection() {
  if (inProgress_) AbandonTransfer();
  // The pointer is already null if status() saw the dead state, so the one reference is released
  // once, by whichever comes first.
  if (socket_ != nullptr) std::exchange(socket_, nullptr)->Release();
}

void FileReceiverConnection::receive(std::uint8_t type, std::uint64_t, const ByteBlock& payload,
                                     hj::sarnXT::CoreStatus& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagReceiverConnection,
                                            "FileReceiverConnection::receive");
  StatusChain chain;
  Receive(type, payload, chain);
  status.code = chain.code;
}

void FileReceiverConnection::Receive(std::uint8_t type, const ByteBlock& payload,
                                     StatusChain& status) {
  static constexpr const char* kFunction = "FileReceiverConnection::receive";
  status.SetCode(0);
  // Exceptions from a handler stop here and do not reach the core: a runtime exception is turned
  // into its own status, and others, including one thrown by the callback, become
  // kStatusUnexpectedException.
  try {
    if (type == kFileBlock || type == kBeginFileTransfer || type == kEndFileTransfer) {
      HJ_TRACE(Logger(), kTagReceiverConnectionDetail, kFunction, "cn=%u | %s", number_,
               NameOf(type));
    }
    switch (type) {
      case kFileBlock: ReceiveFileBlock(payload, status); break;
      case kBeginFileTransfer: BeginFileTransfer(payload, status); break;
      case kEndFileTransfer: EndFileTransfer(payload, status); break;
      default:
        hj::traceengine::TraceError(Logger(), kFunction,
                                    "cn=%u | Received unknown message type '%d'.  Ignoring.",
                                    number_, type);
        status.SetError(kStatusUnknownMessage);
    }
  } catch (const hj::brx::exception::Exception& caught) {
    status.SetFromException(caught);
  } catch (...) {
    status.SetError(kStatusUnexpectedException);
  }
  if (status.IsError()) {
    HJ_TRACE(Logger(), kTagReceiverConnectionDetail, kFunction,
             "cd=%u | message processing error.  Killing connection.", number_);
  }
}

void FileReceiverConnection::BeginFileTransfer(const ByteBlock& payload, StatusChain& status) {
  static constexpr const char* kFunction = "FileReceiverConnection::BeginFileTransfer";
  // A second begin is an error but leaves the running transfer as it is, with its temporary file
  // open and its counters kept.
  if (inProgress_) {
    hj::traceengine::TraceError(
        Logger(), kFunction,
        "cn=%u | Received BEGIN_FILE message while transfer already in progress", number_);
    status.SetError(kStatusWrongTransferState);
    return;
  }
  try {
    hj::brx::osdep::CreateDirectories(installFolder_);
  } catch (const hj::brx::exception::ObjectAlreadyExists&) {
  } catch (const hj::brx::exception::Exception& caught) {
    status.SetFromException(caught);
  }
  // ReadFileName returns false only after RefuseName has logged and set the status, so nothing is
  // added here. A name that cannot be decoded comes back as true with an error in status and is
  // logged just below.
  if (!status.IsError() && !ReadFileName(payload, status)) return;
  if (status.IsError()) {
    hj::traceengine::TraceError(Logger(), kFunction, "cn=%u | Failed to deserialize message",
                                number_);
    return;
  }
  blockCount_ = 0;
  byteCount_ = 0;
  if (!SetTempFileName(installFolder_, fileName_)) {
    RefuseName(fileName_, status);
    return;
  }
  OpenTempFile(status);
}

bool FileReceiverConnection::ReadFileName(const ByteBlock& payload, StatusChain& status) {
  static const std::uint8_t kNothing = 0;
  // A null payload becomes an empty range at a real byte, so Deserialize gets valid pointers with
  // cursor equal to end.
  const std::uint8_t* cursor = payload.data != nullptr ? payload.data : &kNothing;
  const std::uint8_t* end = cursor + (payload.data != nullptr ? payload.length : 0);
  WString name;
  try {
    name.Deserialize(cursor, end);
  } catch (const hj::brx::exception::Exception& caught) {
    status.SetFromException(caught);
    return true;  // the caller reports the failure to read
  }
  if (!IsAcceptablePackageName(name)) {
    RefuseName(name, status);
    return false;
  }
  fileName_ = name;
  belmix::NormalisePackageExtension(fileName_);
  return true;
}

void FileReceiverConnection::RefuseName(const WString& name, StatusChain& status) const {
  hj::traceengine::TraceError(Logger(), "FileReceiverConnection::BeginFileTransfer",
                              "cn=%u | Refused file name '%s'", number_, NString(name).c_str());
  status.SetError(kStatusTransferRefused);
}

// The temporary file lies in the install folder as the package name, a hyphen and a GUID, so
// "a.krws" becomes "a.krws-" and the GUID text. It does not end in the package suffix, and the
// final move stays within one folder.
bool FileReceiverConnection::SetTempFileName(const WString& folder, const WString& name) {
  const auto joined =
      hj::brx::osdep::JoinConfined(folder, name + L"-" + hj::brx::Guid().ToString());
  if (joined.IsRefused()) return false;
  tempPath_ = joined.path;
  HJ_TRACE(Logger(), kTagReceiverConnectionDetail, "FileReceiverConnection::SetTempFileName",
           "cn=%u | Temp File Path = '%s'", number_, NString(tempPath_).c_str());
  return true;
}

void FileReceiverConnection::OpenTempFile(StatusChain& status) {
  static constexpr const char* kFunction = "FileReceiverConnection::BeginFileTransfer";
  using hj::brx::osdep::BinaryFile;
  try {
    file_.Open(tempPath_, BinaryFile::kReadWrite | BinaryFile::kCreate | BinaryFile::kTruncate);
  } catch (...) {
    hj::traceengine::TraceError(Logger(), kFunction, "open: Exception is not explicitly handled.");
  }
  if (!file_.IsOpen()) {
    hj::traceengine::TraceError(Logger(), kFunction, "cn=%u | Could not create temp file: '%s'",
                                number_, NString(tempPath_).c_str());
    status.SetError(kStatusTempFileNotCreated);
    return;
  }
  HJ_TRACE(Logger(), kTagReceiverConnectionDetail, kFunction, "cn=%u | Created temp file: '%s'",
           number_, NString(tempPath_).c_str());
  // Set last, once the file is open: after a failed open the connection stays idle, and blocks
  // that follow are refused with kStatusWrongTransferState.
  inProgress_ = true;
}

void FileReceiverConnection::ReceiveFileBlock(const ByteBlock& payload, StatusChain& status) {
  static constexpr const char* kFunction = "FileReceiverConnection::ReceiveFileBlock";
  if (!inProgress_) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "cn=%u | Received FILE_BLOCK message when transfer not in progress",
                                number_);
    status.SetError(kStatusWrongTransferState);
    return;
  }
  if (!file_.IsOpen()) {
    hj::traceengine::TraceError(
        Logger(), kFunction, "cn=%u | Received FILE_BLOCK message when output file handle is NULL",
        number_);
    status.SetError(kStatusUnknownMessage);
    return;
  }
  const std::uint32_t length = payload.data != nullptr ? payload.length : 0;
  // Tested before the write, so the file does not grow past the limit. A total equal to the limit
  // passes: with 2147483648 allowed and 2147483000 received, a block of 648 bytes is taken and one
  // of 649 ends the transfer. The sum is done in 64 bits, so it does not wrap at 4 GB.
  if (byteCount_ + length > maximumBytes_) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "cn=%u | Package larger than %llu bytes; transfer ended", number_,
                                static_cast<unsigned long long>(maximumBytes_));
    AbandonTransfer();
    status.SetError(kStatusTransferRefused);
    return;
  }
  ++blockCount_;
  byteCount_ += length;
  const int written = length == 0 ? 0 : file_.Write(payload.data, length);
  HJ_TRACE(Logger(), kTagReceiverConnectionDetail, kFunction,
           "cn=%u | Received Block %u (block size=%u, recvd %llu, saved %d) of file", number_,
           blockCount_, length, static_cast<unsigned long long>(byteCount_), written);
  // A short write counts as a failure, since the package would be missing bytes. The sign is
  // tested first because the cast would turn -1 into 4294967295.
  if (written < 0 || static_cast<std::uint32_t>(written) != length) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "cn=%u | Writing to '%s' failed (%d of %u bytes); transfer ended",
                                number_, NString(tempPath_).c_str(), written, length);
    AbandonTransfer();
    status.SetError(kStatusTransferRefused);
  }
}

void FileReceiverConnection::EndFileTransfer(const ByteBlock&, StatusChain& status) {
  static constexpr const char* kFunction = "FileReceiverConnection::EndFileTransfer";
  if (!inProgress_) {
    hj::traceengine::TraceError(
        Logger(), kFunction,
        "cn=%u | Received END FILE TRANSFER message when transfer not in progress", number_);
    status.SetError(kStatusWrongTransferState);
    return;
  }
  if (!file_.IsOpen()) {
    hj::traceengine::TraceError(
        Logger(), kFunction,
        "cn=%u | Received END FILE TRANSFER message when output file handle is NULL", number_);
    status.SetError(kStatusWrongTransferState);
    return;
  }
  HJ_TRACE(Logger(), kTagReceiverConnectionDetail, kFunction,
           "cn=%u | Completed transferring %llu bytes in %u blocks to file '%s'", number_,
           static_cast<unsigned long long>(byteCount_), blockCount_, NString(tempPath_).c_str());
  // Closed before the move, because an open handle can block a rename on Windows. A failed close
  // may mean bytes that were not stored, so the file is dropped and not installed.
  if (!file_.Close()) {
    hj::traceengine::TraceError(Logger(), kFunction, "cn=%u | Closing '%s' failed; transfer ended",
                                number_, NString(tempPath_).c_str());
    AbandonTransfer();
    status.SetError(kStatusTransferRefused);
    return;
  }
  MoveIntoPlace(status);
}

// EnsureGUIDInPackageName may change the name, so the result is confined to the folder anew and
// does not rely on the check made for the temporary path. Errors from naming, joining and moving
// meet in one branch, and the first one is kept until there.
void FileReceiverConnection::MoveIntoPlace(StatusChain& status) {
  WString name = fileName_;
  EnsureGUIDInPackageName(name, status);
  const auto joined = hj::brx::osdep::JoinConfined(installFolder_, name);
  const WString& finalPath = joined.path;
  if (!status.IsError() && joined.IsRefused()) status.SetError(kStatusTransferRefused);
  if (!status.IsError()) {
    try {
      hj::brx::osdep::MoveFile(tempPath_, finalPath);
    } catch (const hj::brx::exception::Exception&) {
      status.SetError(kStatusTransferRefused);
    }
  }
  if (status.IsError()) {
    hj::traceengine::TraceError(Logger(), "FileReceiverConnection::EndFileTransfer",
                                "cn=%u | Moving '%s' to '%s' failed", number_,
                                NString(tempPath_).c_str(), NString(finalPath).c_str());
    AbandonTransfer();
    return;
  }
  // Idle again before the callback runs: if the callback throws, Receive reports the error, but
  // the installed package is no longer treated as an unfinished transfer.
  inProgress_ = false;
  // Loaded once, so the null test and the call see the same pointer even if the callback is
  // replaced meanwhile.
  const FileReceivedCallback callback = callback_.load();
  if (callback != nullptr) callback(finalPath);
}

void FileReceiverConnection::AbandonTransfer() {
  file_.Close();
  inProgress_ = false;
  // A failed deletion is logged and not passed on, because the destructor calls this too. The
  // connection is already idle by now, so a leftover file does not block the next transfer.
  try {
    if (hj::brx::osdep::IsFile(tempPath_)) hj::brx::osdep::DeleteFile(tempPath_);
  } catch (const hj::brx::exception::Exception&) {
    hj::traceengine::TraceError(Logger(), "FileReceiverConnection::AbandonTransfer",
                                "cn=%u | Could not delete '%s'", number_,
                                NString(tempPath_).c_str());
  }
}

void FileReceiverConnection::status(std::int32_t state, std::uint64_t,
                                    hj::sarnXT::CoreStatus& status) {
  static constexpr const char* kFunction = "FileReceiverConnection::status";
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagReceiverConnection, kFunction);
  // Close gets a separate status, so its outcome does not reach the core, and the pointer is
  // nulled before Release so that the destructor does not release it again. A half-received file
  // is left for the destructor to remove.
  if (state == hj::sarnXT::kDead) {
    HJ_TRACE(Logger(), kTagReceiverConnectionDetail, kFunction, "cn=%u | recvd k_DEAD.\n", number_);
    if (socket_ != nullptr) {
      hj::sarnXT::CoreStatus own;
      socket_->Close(own);
      std::exchange(socket_, nullptr)->Release();
    }
  } else if (state == hj::sarnXT::kDisconnected) {
    HJ_TRACE(Logger(), kTagReceiverConnectionDetail, kFunction, "cn=%u | recvd k_DISCONNECTED.\n",
             number_);
  }
  status.code = 0;
}

void FileReceiverConnection::onAccessTokenChange(std::uint64_t, hj::sarnXT::CoreStatus& status) {
  status.code = 0;
}

void FileReceiverConnection::configure() {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagReceiverConnection,
                                            "FileReceiverConnection::configure");
}

}  // namespace belmix::file_transfer
