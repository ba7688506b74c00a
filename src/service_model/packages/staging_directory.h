// A fresh directory beside a package's destination that receives the unpacked
// entries, so that a failed package leaves nothing half-written: Publish moves
// the entries into the destination, and whatever was not published is removed
// at destruction. Symbolic links are never followed. One thread; one use.
#pragma once

#include "hj/brx/string_base.h"

namespace belmix {

class StagingDirectory {
 public:
  // The destination is absolute and ends with '/'.
  explicit StagingDirectory(const hj::brx::WString& destination);
  ~StagingDirectory();
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;

  // Creates the directory, a hidden name beside the destination whose parent
  // must exist. The foundation's exceptions pass to the caller.
  void Create();

  const hj::brx::WString& Path() const { return path_; }  // ends with '/'

  // A missing destination is replaced by the staging directory at once.
  // Into an existing one the entries are moved after checking that none
  // meets a different kind of entry there (a directory against a file or a
  // link); files replace files. False when the entries could not all move.
  bool Publish();

 private:
  hj::brx::WString destination_;
  hj::brx::WString path_;
  bool exists_ = false;
};

}  // namespace belmix
