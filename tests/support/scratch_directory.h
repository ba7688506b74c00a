// A fresh directory under the system's temporary folder for one test, removed
// with everything in it when the test ends (links are removed, not followed).
// Helper verbs lay out files, directories and links inside it and read back
// what a tree holds. Paths given to the verbs are relative to the directory,
// or absolute when they start with '/'. One per test, on the test's thread.
// Depends on the standard library only (support/wide_paths.h adds the
// runtime's wide paths), so tests of the stand-ins use it too.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/files.h"

namespace hj::support {

class ScratchDirectory {
 public:
  // prefix names the directory ("<prefix>-XXXXXX"), to tell whose it is.
  explicit ScratchDirectory(const std::string& prefix = "hj-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The absolute path of relative (the directory itself for an empty one).
  std::string Path(const std::string& relative = std::string()) const {
    if (relative.empty()) return path_;
    return relative.front() == '/' ? relative : path_ + "/" + relative;
  }
  std::string operator/(const std::string& relative) const { return Path(relative); }

  // Parent directories are made as needed.
  void WriteFile(const std::string& relative, const std::string& bytes) const {
    support::WriteFile(Path(relative), bytes);
  }
  std::string ReadFile(const std::string& relative) const {
    return support::ReadFile(Path(relative));
  }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
  }
  void MakeLink(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, Path(relative));
  }
  bool Exists(const std::string& relative) const {
    struct stat info;
    return lstat(Path(relative).c_str(), &info) == 0;
  }

  // Every path below relative, relative to it, directories with a trailing
  // '/'; links are listed, never followed.
  std::set<std::string> Tree(const std::string& relative = std::string()) const {
    const std::string root = Path(relative);
    std::set<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::string below = std::filesystem::relative(it->path(), root).string();
      if (it->is_directory() && !it->is_symlink()) below += "/";
      paths.insert(below);
    }
    return paths;
  }

 private:
  std::string path_;
};

}  // namespace hj::support
