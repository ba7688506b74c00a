// Tests, creation, removal and moving of files and directories by path. Each
// throws the foundation exception its callers catch one class at a time; a
// path with an embedded NUL is refused (InvalidArgument, or false from the
// tests). No locking; the file system itself is the shared state.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

// Absolute and a directory (a link to a directory counts); never throws.
bool IsDirectory(const WString& path);

// A regular file (a link to one counts). Not absolute: InvalidArgument.
bool IsFile(const WString& path);

// Absolute and a regular file itself, not a link to one; never throws. For
// files from outside that are read and then deleted.
bool IsRegularFileItself(const WString& path);

// Which file a path names, links followed: the same for every path of one
// file (links, hard links, another spelling on a case-folding file system).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// False when the path is not absolute or names nothing; never throws.
bool GetFileIdentity(const WString& path, FileIdentity& identity);

// Removes a file (or a symbolic link itself). Not absolute: InvalidArgument;
// failure: WinError.
void DeleteFile(const WString& path);

// Renames from to to, replacing an existing to; atomic within one file system.
// Either not absolute: InvalidArgument; failure (also across file systems):
// WinError.
void MoveFile(const WString& from, const WString& to);

// One directory. It exists already: ObjectAlreadyExists; any other failure (a
// missing parent too): AccessDenied naming the path.
void CreateDirectory(const WString& path);

// Every missing directory of the part up to the last '/': pass a file's path to
// create its folder, or end the path with '/' to create it whole. Null or not
// absolute, or a level ending in '.': InvalidArgument; else as CreateDirectory,
// except that a level another thread creates meanwhile counts as created.
void CreateDirectories(const wchar_t* path);
void CreateDirectories(const WString& path);

// An absolute existing directory is removed (RemoveDirectoryUnchecked, whose
// failure throws AccessDenied naming the path); otherwise NonexistentException.
void RemoveDirectory(const WString& path);
void RemoveDirectoryUnchecked(const WString& path);

// The directory and everything below it. Symbolic links are removed
// themselves, never followed, so nothing outside the tree is touched. Not an
// absolute existing directory: NonexistentException. The first failure stops
// the walk; what was removed stays removed.
void RemoveDirectoryRecursive(const WString& path);

// Makes a directory this process owns (not through a link) 0700 when group or
// others have any right on it; any other path is left as it is. Never throws.
void RestrictDirectoryToOwner(const WString& path);

}  // namespace hj::brx::osdep
