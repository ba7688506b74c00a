/*
 * Holds an ordered list of test rules under a mutex and mirrors its size in an atomic counter, so
 * the inline check can skip the lock while there are no rules. A matching call first uses up the
 * rule's passes and then its failures. The exception is thrown only after the lock is released.
 */
#include "hj/brx/osdep/file_fault.h"

#include <mutex>
#include <new>
#include <vector>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"

namespace hj::brx::osdep {

namespace {

constexpr uint32_t kSharingViolation = 32;  // ERROR_SHARING_VIOLATION

// Counts run down in place: succeeding 1 and failing 2 let the first matching call through, make
// the second and third throw, and leave the rule spent.
struct Rule {
  FileOperation operation;
  FileFault fault;
  WString leaf;
  uint32_t failing;
  uint32_t succeeding;
};

std::mutex rulesMutex;
std::vector<Rule>& Rules() {
  static std::vector<Rule> rules;
  return rules;
}

[[noreturn]] void Throw(FileFault fault, const WString& path) {
  switch (fault) {
    case FileFault::kAccessDenied: HJ_THROW(exception::AccessDenied(path));
    case FileFault::kObjectAlreadyExists: HJ_THROW(exception::ObjectAlreadyExists());
    case FileFault::kInvalidArgument: HJ_THROW(exception::InvalidArgument());
    case FileFault::kNonexistent: HJ_THROW(exception::NonexistentException());
    case FileFault::kOSError: HJ_THROW(WinError(kSharingViolation));
    case FileFault::kOutOfMemory: throw std::bad_alloc();
  }
  throw std::bad_alloc();  // not reached: every fault is listed above
}

}  // namespace

namespace detail {

std::atomic<uint32_t> fileFaultRules{0};

void ThrowFileFaultIfDue(FileOperation operation, const WString& path) {
  FileFault fault;
  {
    std::lock_guard<std::mutex> lock(rulesMutex);
    auto rule = Rules().begin();
    for (; rule != Rules().end(); ++rule) {
      // A spent rule stays in the list but no longer matches, so a later rule for the same
      // operation can take over.
      const bool spent = rule->succeeding == 0 && rule->failing == 0;
      if (!spent && rule->operation == operation &&
          (rule->leaf.IsEmpty() || rule->leaf == GetLeafName(path))) {
        break;
      }
    }
    if (rule == Rules().end()) return;
    if (rule->succeeding != 0) {
      --rule->succeeding;
      return;
    }
    // The special count is not run down, so such a rule is never spent and hides later rules for
    // the calls it matches.
    if (rule->failing != kEveryCallForTest) --rule->failing;
    fault = rule->fault;
  }
  Throw(fault, path);
}

}  // namespace detail

void FailFileOperationForTest(FileOperation operation, FileFault fault, const WString& leaf,
                              uint32_t failing, uint32_t succeeding) {
  std::lock_guard<std::mutex> lock(rulesMutex);
  Rules().push_back(Rule{operation, fault, leaf, failing, succeeding});
  // Stored with the mutex still held, so the counter and the list change in step for other
  // writers.
  detail::fileFaultRules.store(static_cast<uint32_t>(Rules().size()));
}

void ClearFileFaultsForTest() {
  std::lock_guard<std::mutex> lock(rulesMutex);
  Rules().clear();
  detail::fileFaultRules.store(0);
}

}  // namespace hj::brx::osdep
