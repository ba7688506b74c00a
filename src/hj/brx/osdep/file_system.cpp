/*
 * Wraps the POSIX file calls: the tests turn a failed stat into false, while the operations that
 * change something turn a failed call into an exception. Deleting, creating and removing consult
 * the fault knob before the system call. CreateDirectories goes down the path and calls
 * CreateDirectory for each missing level; recursive removal empties a directory depth first and
 * then removes it. The two directory tests differ on purpose: IsDirectory follows links,
 * IsRealDirectory does not, and the recursion depends on the second.
 */
#include "hj/brx/osdep/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/directory_iterator.h"
#include "hj/brx/osdep/file_fault.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/system_path.h"

namespace hj::brx::osdep {

namespace {

void RequireAbsolute(const WString& path) {
  if (!IsAbsolutePath(path.c_str())) HJ_THROW(exception::InvalidArgument());
}

// stat (following links) or lstat; false when the path is refused or missing.
bool StatPath(const WString& path, bool followLinks, struct stat& info) {
  NString narrow;
  if (!ToSystemPath(path, narrow)) return false;
  return (followLinks ? stat(narrow.c_str(), &info) : lstat(narrow.c_str(), &info)) == 0;
}

// Uses lstat, so a link to a directory answers false; this keeps RemoveTree from walking through a
// link into another tree.
bool IsRealDirectory(const WString& path) {
  struct stat info;
  return StatPath(path, false, info) && S_ISDIR(info.st_mode);
}

void RemoveTree(const WString& path) {
  // The listing returns whole paths and includes "." and "..", so both are built in the same form
  // to be skipped. Without that the recursion would enter the directory again or climb to its
  // parent.
  const WString self = JoinPath(path, WString(L"."));
  const WString parent = JoinPath(path, WString(L".."));
  DirectoryIterator listing;
  // First returns a finished list, so deleting entries does not disturb the reading. A directory
  // that cannot be read lists as empty; if it still holds entries, the rmdir at the end fails and
  // AccessDenied reports it.
  for (const WString& entry : listing.First(JoinPath(path, WString(L"*")))) {
    if (entry == self || entry == parent) continue;
    if (IsRealDirectory(entry)) {
      RemoveTree(entry);
    } else {
      DeleteFile(entry);  // files, and links of every kind, themselves
    }
  }
  RemoveDirectory(path);
}

}  // namespace

bool IsDirectory(const WString& path) {
  struct stat info;
  return IsAbsolutePath(path.c_str()) && StatPath(path, true, info) && S_ISDIR(info.st_mode);
}

bool IsFile(const WString& path) {
  RequireAbsolute(path);
  struct stat info;
  return StatPath(path, true, info) && S_ISREG(info.st_mode);
}

bool IsRegularFileItself(const WString& path) {
  struct stat info;
  return IsAbsolutePath(path.c_str()) && StatPath(path, false, info) && S_ISREG(info.st_mode);
}

// On false the identity is left as the caller passed it.
bool GetFileIdentity(const WString& path, FileIdentity& identity) {
  struct stat info;
  if (!IsAbsolutePath(path.c_str()) || !StatPath(path, true, info)) return false;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  return true;
}

void DeleteFile(const WString& path) {
  RequireAbsolute(path);
  CheckFileFault(FileOperation::kDeleteFile, path);
  if (unlink(SystemPathOrThrow(path).c_str()) != 0) HJ_THROW(WinError());
}

void MoveFile(const WString& from, const WString& to) {
  RequireAbsolute(from);
  RequireAbsolute(to);
  if (std::rename(SystemPathOrThrow(from).c_str(), SystemPathOrThrow(to).c_str()) != 0) {
    HJ_THROW(WinError());
  }
}

void CreateDirectory(const WString& path) {
  CheckFileFault(FileOperation::kCreateDirectory, path);
  // The mode is an upper bound from which the process umask takes bits: 022 leaves 0755.
  if (mkdir(SystemPathOrThrow(path).c_str(), 0777) == 0) return;
  if (errno == EEXIST) HJ_THROW(exception::ObjectAlreadyExists());
  HJ_THROW(exception::AccessDenied(path));
}

void CreateDirectories(const wchar_t* path) {
  if (path == nullptr) HJ_THROW(exception::InvalidArgument());
  CreateDirectories(WString(path));
}

void CreateDirectories(const WString& path) {
  RequireAbsolute(path);
  const uint32_t last = path.ReverseFind(kPathSeparator);
  // Starting at 1 skips the root. "/a/b/c" visits "/a" and "/a/b"; "/a/b/c/" visits "/a/b/c" as
  // well.
  for (uint32_t next = path.Find(kPathSeparator, 1); next != WString::npos && next <= last;
       next = path.Find(kPathSeparator, next + 1)) {
    const WString level = path.Substr(0, next);
    // Refuses "." and ".." but also a name such as "v1.". The check comes level by level, so
    // directories created for earlier levels remain when it throws.
    if (level[level.Length() - 1] == L'.') HJ_THROW(exception::InvalidArgument());
    if (IsDirectory(level)) continue;
    try {
      CreateDirectory(level);
    } catch (const exception::ObjectAlreadyExists&) {
      if (!IsDirectory(level)) throw;  // a file of that name, not a racing creator
    }
  }
}

void RemoveDirectory(const WString& path) {
  // Links are followed here, so a link to a directory passes this test and is then refused by
  // rmdir, which ends as AccessDenied.
  if (!IsDirectory(path)) HJ_THROW(exception::NonexistentException());
  RemoveDirectoryUnchecked(path);
}

// Leaves the existence check to rmdir, so a missing path gives AccessDenied here and not
// NonexistentException.
void RemoveDirectoryUnchecked(const WString& path) {
  CheckFileFault(FileOperation::kRemoveDirectory, path);
  if (rmdir(SystemPathOrThrow(path).c_str()) != 0) HJ_THROW(exception::AccessDenied(path));
}

void RemoveDirectoryRecursive(const WString& path) {
  if (!IsDirectory(path)) HJ_THROW(exception::NonexistentException());
  // The first test followed links and this one does not, so a path that passes the first and fails
  // this one is a link.
  if (IsRealDirectory(path)) {
    RemoveTree(path);
  } else {
    DeleteFile(path);  // a link to a directory: the link goes, its target stays
  }
}

void RestrictDirectoryToOwner(const WString& path) {
  NString narrow;
  struct stat info;
  // Any group or other bit triggers the change: 0750 & 077 is 050, so it becomes 0700, while 0500
  // gives 0 and stays. The result of chmod is ignored, as this function reports nothing.
  if (ToSystemPath(path, narrow) && lstat(narrow.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == geteuid() && (info.st_mode & 077) != 0) {
    chmod(narrow.c_str(), 0700);
  }
}

}  // namespace hj::brx::osdep
