// Maps a URL prefix to a directory: a request below the prefix gets the file name
// below the target. Prefixes are compared ignoring case, the longest one wins; a
// prefix without a leading '/' gets one. Owned by the host's alias list once
// inserted (MaHost::insertAlias); deleting it unlinks it.
#pragma once

#include "webserver/mpr_list.h"

class MA_API MaAlias : public MprLink {
 public:
  // redirectCode is kept for the caller; the host maps files and never redirects.
  MaAlias(const char* prefix, const char* target, int redirectCode);
  ~MaAlias() override;

  const char* getPrefix() const { return prefix_; }
  int getPrefixLen() const;
  const char* getName() const { return target_; }  // the target directory
  int getRedirectCode() const { return redirectCode_; }

 private:
  char* prefix_;
  char* target_;
  int redirectCode_;
};
