// Running out of memory during a parse is reported as -67500, never as a
// successful parse with an element or pair missing. This binary replaces the
// global operator new so that a test can make the n-th allocation fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "grammar_test_text.h"
#include "service_model/routing/default_string_parser.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/routing/routing_template_parser.h"
#include "service_model/common/service_model_status.h"

namespace {

// Allocations left before one fails on this thread; negative: none fails.
thread_local long allocationsBeforeFailure = -1;
thread_local bool failureInjected = false;

void* Allocate(std::size_t bytes) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    failureInjected = true;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* block = std::malloc(bytes ? bytes : 1)) return block;
  throw std::bad_alloc();
}

// Within its scope the n-th allocation on this thread fails (n counts from 0).
class FailingAllocation {
 public:
  explicit FailingAllocation(long n) { allocationsBeforeFailure = n; }
  ~FailingAllocation() { allocationsBeforeFailure = -1; }
};

}  // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace belmix {
namespace {

// Parses text with a fresh parser, the n-th allocation of the parse failing,
// and answers the parser's results as text.
using ParseFn = std::function<std::string(const hj::brx::WString&, long n, hj::brx::StatusChain&)>;

struct MemoryRow {
  const char* name;
  ParseFn parse;
  const wchar_t* text;
  const char* expected;
};

const MemoryRow kMemoryRows[] = {
    {"routing template",
     [](const hj::brx::WString& text, long n, hj::brx::StatusChain& status) {
       RoutingTemplateParser parser;
       {
         FailingAllocation failing(n);
         parser.parse(text, status);
       }
       return test::ElementsText(parser.elements());
     },
     L"/a/:b/c/:d/e/*f", "a|:b|c|:d|e|*f"},
    {"default string",
     [](const hj::brx::WString& text, long n, hj::brx::StatusChain& status) {
       DefaultStringParser parser;
       DefaultStringParser::Pairs pairs;
       {
         FailingAllocation failing(n);
         parser.parse(pairs, text, status);
       }
       return test::PairsText(pairs);
     },
     LR"(:a="1",:b="2",:c="3",:d="4",:e="5")", "a=1|b=2|c=3|d=4|e=5"},
    {"request path",
     [](const hj::brx::WString& text, long n, hj::brx::StatusChain& status) {
       RequestTimeURLParser parser;
       {
         FailingAllocation failing(n);
         parser.parse(text, status);
       }
       return test::ElementsText(parser.elements());
     },
     L"/a/b/c/d/e/f", "a|b|c|d|e|f"},
};

// Fails the first, the second, ... allocation of a parse until one gets through.
TEST(RoutingGrammars, ReportRunningOutOfMemory) {
  for (const MemoryRow& row : kMemoryRows) {
    SCOPED_TRACE(row.name);
    const hj::brx::WString text(row.text);
    long failedParses = 0;
    for (long n = 0; n < 1000; ++n) {
      SCOPED_TRACE(n);
      hj::brx::StatusChain status;
      failureInjected = false;
      const std::string result = row.parse(text, n, status);
      if (!failureInjected) {
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(result, row.expected);
        break;
      }
      EXPECT_EQ(status.code, kStatusModelOutOfMemory);
      ++failedParses;
    }
    EXPECT_GT(failedParses, 0);
  }
}

}  // namespace
}  // namespace belmix
