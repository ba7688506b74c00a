// Temporary upload files.
#include "execution/engine_bridge/execution_status.h"
#include "frontend/handlers/upload_temp_files.h"

#include <errno.h>

#include "frontend/common/frontend_status.h"
#include "hj/brx/exception.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/path.h"
#include "service_model/common/services_tree.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {
namespace {

// Names taken by another live request are skipped, up to this many in a row.
constexpr int kNameAttempts = 1000;

}  // namespace

// Only stores the id and the folder name in narrow form; the disk is not touched before Create.
UploadTempFiles::UploadTempFiles(uint32_t requestId, const hj::brx::WString& folder)
    : requestId_(requestId), folder_(hj::brx::NString(folder).c_str()) {}

UploadTempFiles::~UploadTempFiles() { DeleteAll(); }

hj::brx::WString UploadTempFiles::DefaultFolder() { return belmix::ServicesTree::Temp(); }

// The counter goes up first, so request 7 starts with "tmp17.tmp". The digits run together:
// counter 1 of request 11 and counter 11 of request 1 both give "tmp111.tmp", which is one reason
// Create has to cope with names already taken.
std::string UploadTempFiles::GenerateTmpFileName() {
  ++counter_;
  return "tmp" + std::to_string(counter_) + std::to_string(requestId_) + ".tmp";
}

// The access restriction is applied on each successful pass, also to a folder that existed before.
bool UploadTempFiles::EnsureFolder(hj::brx::StatusChain& status) {
  const hj::brx::WString folder(folder_.c_str());
  try {
    if (!hj::brx::osdep::IsDirectory(folder)) {
      HJ_TRACE(Logger(), kTagRequestHandler, "UploadTempFiles::Create",
               "Creating temp file upload directory [%s]", folder_.c_str());
      hj::brx::osdep::CreateDirectories(folder + L"/");
    }
  } catch (const hj::brx::exception::Exception&) {
    hj::traceengine::TraceError(Logger(), "UploadTempFiles::Create",
                                "Temp Directory creation: Exception not explicitly handled.");
    status.SetError(kStatusTempFolderFailure);
    return false;
  }
  // Uploaded bytes are the client's: nobody but this process reads them.
  hj::brx::osdep::RestrictDirectoryToOwner(folder);
  return true;
}

void UploadTempFiles::Create(MprFile& file, std::string& path, hj::brx::StatusChain& status) {
  if (status.IsError() || !EnsureFolder(status)) return;
  // With MPR_O_EXCL an existing file makes the open fail, so one request never writes into
  // another's upload.
  constexpr int kFlags = MPR_O_WRONLY | MPR_O_CREAT | MPR_O_EXCL | MPR_O_NOFOLLOW | MPR_O_BINARY;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    path = folder_ + "/" + GenerateTmpFileName();
    if (file.open(path.c_str(), kFlags, 0600) == 0) {
      // Recorded only after the open succeeded, so DeleteAll cannot remove a file that belongs to
      // another request.
      paths_.push_back(path);
      return;
    }
    // Only a taken name is worth another try. Other errors would most likely meet the next name
    // too, and errno has to be read before another call changes it.
    if (errno != EEXIST) break;
  }
  hj::traceengine::TraceError(Logger(), "UploadTempFiles::Create",
                              "Can't open upload temp file %s\n", path.c_str());
  status.SetError(kStatusTempFileFailure);
}

// Each file has its own try block, so one failure does not keep the rest from being deleted, and
// the destructor can call this without throwing for it. Clearing the list makes a second call
// harmless.
void UploadTempFiles::DeleteAll() {
  for (const std::string& path : paths_) {
    try {
      hj::brx::osdep::DeleteFile(hj::brx::WString(path.c_str()));
    } catch (const hj::brx::exception::Exception&) {
      // left behind; the folder is emptied when the runtime starts
    }
  }
  paths_.clear();
}

}  // namespace tarvel
