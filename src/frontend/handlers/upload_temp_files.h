// The temporary files that one request's uploaded file parts are stored in:
// named "tmp" + counter + request id + ".tmp" in the services tree's "temp"
// folder (made with mode 0700), each opened exclusively and never through a
// symbolic link. The object owns its files: every one it created is deleted
// when it is destroyed. One request, one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "webserver/mpr_file.h"

namespace tarvel {

class UploadTempFiles {
 public:
  UploadTempFiles(uint32_t requestId, const hj::brx::WString& folder);
  ~UploadTempFiles();
  UploadTempFiles(const UploadTempFiles&) = delete;
  UploadTempFiles& operator=(const UploadTempFiles&) = delete;

  // The public application-data folder / "Web Services Orlo 64-bit" / "temp".
  static hj::brx::WString DefaultFolder();

  // Makes the folder when it is missing and opens a new file in it for writing;
  // path is its full name. Errors: -67023 (folder), -67016 (no file opened).
  void Create(MprFile& file, std::string& path, hj::brx::StatusChain& status);

  // Deletes every file created so far; one that cannot be deleted is left.
  void DeleteAll();

  uint32_t generatedNames() const { return counter_; }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  bool EnsureFolder(hj::brx::StatusChain& status);
  std::string GenerateTmpFileName();

  const uint32_t requestId_;
  const std::string folder_;
  uint32_t counter_ = 0;
  std::vector<std::string> paths_;
};

}  // namespace tarvel
