// A fresh directory under the system's temporary folder for one test, removed
// with everything in it when the test ends (links are removed, not followed).
// Helper verbs lay out files, directories and links inside it and read back
// what a tree holds. Paths given to the verbs are relative to the directory,
// or absolute when they start with '/'. One per test, on the test's thread.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "hj/brx/string_base.h"

namespace hj::support {

inline std::wstring Wide(const hj::brx::WString& text) {
  return std::wstring(text.c_str(), text.Length());
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hj-test-XXXXXX").string();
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
  hj::brx::WString WidePath(const std::string& relative = std::string()) const {
    return hj::brx::WString(Path(relative).c_str());
  }

  void WriteFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
