// A fresh directory under the system's temporary folder for one test, removed
// with everything in it when the test ends (links are removed, not followed).
// Helper verbs lay out files, directories and links inside it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep::testing {

inline std::wstring Wide(const WString& text) { return std::wstring(text.c_str(), text.Length()); }

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hj-osdep-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The absolute path of relative inside the directory (the directory itself
  // for an empty relative).
  std::string Path(const std::string& relative = std::string()) const {
    return relative.empty() ? path_ : path_ + "/" + relative;
  }
  WString WidePath(const std::string& relative = std::string()) const {
    return WString(Path(relative).c_str());
  }

  void WriteFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Path(relative), std::ios::binary) << bytes;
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

 private:
  std::string path_;
};

}  // namespace hj::brx::osdep::testing
