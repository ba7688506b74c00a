// The conditions of a conditional request, as far as the document decides them.
// Both answer whether the document is unchanged for the client; a request without
// the header concerned counts as unchanged, so the other condition decides.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "webserver/ma_api.h"

// If-Modified-Since (or the date of If-Range).
class MA_API MaRequestModified {
 public:
  MaRequestModified() = default;
  explicit MaRequestModified(time_t since) : present_(true), since_(since) {}
  bool matches(time_t modified) const { return !present_ || modified <= since_; }
  bool isPresent() const { return present_; }

 private:
  bool present_ = false;
  time_t since_ = 0;
};

// If-None-Match (or the entity tag of If-Range); "*" matches every document.
class MA_API MaRequestMatch {
 public:
  MaRequestMatch() = default;
  explicit MaRequestMatch(std::vector<std::string> etags)
      : present_(true), etags_(std::move(etags)) {}
  bool matches(const char* etag) const;
  bool isPresent() const { return present_; }

 private:
  bool present_ = false;
  std::vector<std::string> etags_;
};
