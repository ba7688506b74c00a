// Aliases of a host.
#include "webserver/ma_alias.h"

#include <cstring>

#include "webserver/mpr_string.h"

// Keeps its own copies of prefix and target, and leaves the list it is linked in before freeing
// them.
MaAlias::MaAlias(const char* prefix, const char* target, int redirectCode)
    : prefix_(mprStrdup(prefix)), target_(mprStrdup(target)), redirectCode_(redirectCode) {}

MaAlias::~MaAlias() {
  unlink();
  mprFree(prefix_);
  mprFree(target_);
}

int MaAlias::getPrefixLen() const { return static_cast<int>(std::strlen(prefix_)); }
