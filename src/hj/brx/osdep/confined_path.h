// Joins a path made of outside text (a URL's rest, a package entry name, an
// uploaded or transferred file name) under a base directory so that the result
// can only name something inside the base. A refusal is an answer, not an
// exception: callers treat it like a missing file. Safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

enum class ConfinedJoinRefusal {
  kNone = 0,
  kBaseNotAbsolute,  // the base is not an absolute path
  kEmbeddedNul,      // a NUL in the base or the relative text
  kAbsolute,         // the relative text begins with a separator
  kParentComponent,  // a ".." component
  kEscapesBase,      // a symbolic link on the way leads outside the base, or
                     // dangles, or the way cannot be checked
};

struct ConfinedJoin {
  WString path;  // the joined path; meaningful only when not refused
  ConfinedJoinRefusal refusal = ConfinedJoinRefusal::kNone;

  bool IsRefused() const { return refusal != ConfinedJoinRefusal::kNone; }
};

// base/relative with '\' read as '/', empty and "." components dropped and a
// trailing separator kept (a directory entry stays one). Any symbolic link met
// among the existing components of the result must resolve inside the base.
ConfinedJoin JoinConfined(const WString& base, const WString& relative);

// A short English text for a refusal, for trace and error lines.
const char* DescribeRefusal(ConfinedJoinRefusal refusal);

}  // namespace hj::brx::osdep
