/*
 * Converts a wide path to the system's narrow form and asks the file system about it, giving up
 * early when the conversion fails. The answers are snapshots, which another process can make stale
 * at once.
 */
#include "hj/brx/osdep/link_status.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "hj/brx/osdep/system_path.h"

namespace hj::brx::osdep {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

LinkStatus GetLinkStatus(const WString& path) {
  NString narrow;
  if (!ToSystemPath(path, narrow)) return LinkStatus::kUnknown;
  struct stat info;
  // ENOENT alone counts as absent; ENOTDIR, for one, comes out as kUnknown.
  if (lstat(narrow.c_str(), &info) != 0)
    return errno == ENOENT ? LinkStatus::kMissing : LinkStatus::kUnknown;
  return S_ISDIR(info.st_mode) ? LinkStatus::kDirectory : LinkStatus::kOther;
}

bool ListDirectoryNames(const WString& directory, std::vector<WString>& names) {
  NString narrow;
  if (!ToSystemPath(directory, narrow)) return false;
  std::unique_ptr<DIR, DirCloser> listing(opendir(narrow.c_str()));
  if (!listing) return false;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // errno must be zeroed before each call.
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) return errno == 0;
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
}

}  // namespace hj::brx::osdep
