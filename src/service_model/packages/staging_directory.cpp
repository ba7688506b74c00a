#include "service_model/packages/staging_directory.h"

#include <vector>

#include "hj/brx/exception.h"
#include "hj/brx/guid.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/link_status.h"
#include "hj/brx/osdep/path.h"

namespace belmix {
namespace {

using hj::brx::WString;
using hj::brx::osdep::GetLinkStatus;
using hj::brx::osdep::JoinPath;
using hj::brx::osdep::LinkStatus;

constexpr int kNameAttempts = 4;

WString WithoutTrailingSeparators(WString path) {
  while (path.Length() > 1 && path[path.Length() - 1] == hj::brx::osdep::kPathSeparator)
    path.Erase(path.Length() - 1);
  return path;
}

// Whether every entry of `from` (only directories and files) can move into
// `to`: nothing there, a directory that can take a directory's entries, or a
// file or link that a file replaces.
bool CanMerge(const WString& from, const WString& to) {
  std::vector<WString> names;
  if (!hj::brx::osdep::ListDirectoryNames(from, names)) return false;
  for (const WString& name : names) {
    const LinkStatus source = GetLinkStatus(JoinPath(from, name));
    const LinkStatus target = GetLinkStatus(JoinPath(to, name));
    if (target == LinkStatus::kMissing) continue;
    if (source == LinkStatus::kDirectory && target == LinkStatus::kDirectory) {
      if (!CanMerge(JoinPath(from, name), JoinPath(to, name))) return false;
    } else if (source != LinkStatus::kOther || target != LinkStatus::kOther) {
      return false;
    }
  }
  return true;
}

// Moves the entries of `from` into `to`, leaving the directories of `from`
// behind empty. Failures throw the foundation's exceptions.
bool Merge(const WString& from, const WString& to) {
  std::vector<WString> names;
  if (!hj::brx::osdep::ListDirectoryNames(from, names)) return false;
  for (const WString& name : names) {
    const WString source = JoinPath(from, name);
    const WString target = JoinPath(to, name);
    if (GetLinkStatus(source) == LinkStatus::kDirectory &&
        GetLinkStatus(target) == LinkStatus::kDirectory) {
      if (!Merge(source, target)) return false;
    } else {
      hj::brx::osdep::MoveFile(source, target);
    }
  }
  return true;
}

}  // namespace

StagingDirectory::StagingDirectory(const WString& destination) : destination_(destination) {}

StagingDirectory::~StagingDirectory() {
  if (!exists_) return;
  try {
    hj::brx::osdep::RemoveDirectoryRecursive(path_);
  } catch (...) {
    // Nothing more can be done here; the hidden name keeps it out of the way.
  }
}

void StagingDirectory::Create() {
  const WString destination = WithoutTrailingSeparators(destination_);
  const WString parent = hj::brx::osdep::GetParentPath(destination);
  const WString leaf = hj::brx::osdep::GetLeafName(destination);
  for (int attempt = 1;; ++attempt) {
    const WString guid = hj::brx::Guid().ToString();
    WString path = JoinPath(parent, L"." + leaf + L".unpacking-" + guid.Substr(1, 36));
    try {
      hj::brx::osdep::CreateDirectory(path);
    } catch (const hj::brx::exception::ObjectAlreadyExists&) {
      if (attempt == kNameAttempts) throw;
      continue;
    }
    path.Append(1, hj::brx::osdep::kPathSeparator);
    path_ = path;
    exists_ = true;
    return;
  }
}

bool StagingDirectory::Publish() {
  if (!exists_) return false;
  const WString staging = WithoutTrailingSeparators(path_);
  const WString destination = WithoutTrailingSeparators(destination_);
  try {
    switch (GetLinkStatus(destination)) {
      case LinkStatus::kMissing:
        hj::brx::osdep::MoveFile(staging, destination);
        exists_ = false;
        return true;
      case LinkStatus::kDirectory:
        // What stays behind is empty directories, which the destructor removes.
        return CanMerge(staging, destination) && Merge(staging, destination);
      default: return false;
    }
  } catch (const hj::brx::exception::Exception&) {
    return false;
  }
}

}  // namespace belmix
