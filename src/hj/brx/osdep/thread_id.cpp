/*
 * Asks the kernel for the calling thread's id and prints ids through the shared integer formatter
 * in base 16.
 */
#include "hj/brx/osdep/thread_id.h"

#include <unistd.h>

#include "hj/brx/osdep/integer_text.h"

namespace hj::brx::osdep {

ThreadId ThreadId::Current() { return ThreadId(static_cast<uint32_t>(gettid())); }

WString ThreadId::ToString() const { return IntegerToString<uint64_t>(id_, 16); }

}  // namespace hj::brx::osdep
