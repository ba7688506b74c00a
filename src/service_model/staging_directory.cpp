#include "service_model/staging_directory.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "hj/brx/exception.h"
#include "hj/brx/guid.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/system_path.h"

namespace belmix {
namespace {

using hj::brx::WString;

constexpr int kNameAttempts = 4;

enum class Kind { kMissing, kDirectory, kOther, kUnknown };

// lstat's view: a link is kOther whatever it points to.
Kind KindOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Kind::kMissing : Kind::kUnknown;
  return S_ISDIR(info.st_mode) ? Kind::kDirectory : Kind::kOther;
}

// The names in a directory, without "." and ".."; false when it cannot be read.
bool ListNames(const std::string& directory, std::vector<std::string>& names) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), &closedir);
  if (!listing) return false;
  errno = 0;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return errno == 0;
}

// Whether every entry of `from` (only directories and files) can move into
// `to`: nothing there, a directory that can take a directory's entries, or a
// file or link that a file replaces.
bool CanMerge(const std::string& from, const std::string& to) {
  std::vector<std::string> names;
  if (!ListNames(from, names)) return false;
  for (const std::string& name : names) {
    const Kind source = KindOf(from + "/" + name);
    const Kind target = KindOf(to + "/" + name);
    if (target == Kind::kMissing) continue;
    if (source == Kind::kDirectory && target == Kind::kDirectory) {
      if (!CanMerge(from + "/" + name, to + "/" + name)) return false;
    } else if (source != Kind::kOther || target != Kind::kOther) {
      return false;
    }
  }
  return true;
}

bool Merge(const std::string& from, const std::string& to) {
  std::vector<std::string> names;
  if (!ListNames(from, names)) return false;
  for (const std::string& name : names) {
    const std::string source = from + "/" + name;
    const std::string target = to + "/" + name;
    if (KindOf(source) == Kind::kDirectory && KindOf(target) == Kind::kDirectory) {
      if (!Merge(source, target) || rmdir(source.c_str()) != 0) return false;
    } else if (rename(source.c_str(), target.c_str()) != 0) {
      return false;
    }
  }
  return true;
}

// The path without its trailing '/', in the system's bytes.
std::string SystemDirectory(const WString& path) {
  std::string bytes = hj::brx::osdep::SystemPathOrThrow(path).c_str();
  while (bytes.size() > 1 && bytes.back() == '/') bytes.pop_back();
  return bytes;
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
  WString destination = destination_;
  while (destination.Length() > 1 && destination[destination.Length() - 1] == L'/')
    destination.Erase(destination.Length() - 1);
  const WString parent = hj::brx::osdep::GetParentPath(destination);
  const WString leaf = hj::brx::osdep::GetLeafName(destination);
  for (int attempt = 1;; ++attempt) {
    const WString guid = hj::brx::Guid().ToString();
    WString path = hj::brx::osdep::JoinPath(parent, L"." + leaf + L".unpacking-" + guid.Substr(1, 36));
    try {
      hj::brx::osdep::CreateDirectory(path);
    } catch (const hj::brx::exception::ObjectAlreadyExists&) {
      if (attempt == kNameAttempts) throw;
      continue;
    }
    path.Append(1, L'/');
    path_ = path;
    exists_ = true;
    return;
  }
}

bool StagingDirectory::Publish() {
  if (!exists_) return false;
  const std::string staging = SystemDirectory(path_);
  const std::string destination = SystemDirectory(destination_);
  switch (KindOf(destination)) {
    case Kind::kMissing:
      if (rename(staging.c_str(), destination.c_str()) != 0) return false;
      exists_ = false;
      return true;
    case Kind::kDirectory:
      if (!CanMerge(staging, destination) || !Merge(staging, destination)) return false;
      exists_ = rmdir(staging.c_str()) != 0;
      return true;
    default:
      return false;
  }
}

}  // namespace belmix
