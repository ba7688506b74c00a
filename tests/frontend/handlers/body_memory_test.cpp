// A body's buffer grows with the bytes that arrive, over real connections: a
// request that announces the host's whole body limit and sends two bytes makes
// no allocation anywhere near that size. This program counts the largest
// allocation through its own global operator new (and nothing else does).
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "frontend/handlers/request_road_fixture.h"
#include "frontend/handlers/service_description.h"

namespace {

std::atomic<size_t> g_largestAllocation{0};

void* Allocate(size_t size) {
  size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
  while (size > seen &&
         !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace tarvel::testing {
namespace {

constexpr size_t kBodyLimit = 16u << 20;  // the host's default body limit
constexpr size_t kSmallBound = 1u << 20;  // what a two-byte body may cost at most

class BodyMemoryTest : public RequestRoadFixture {
 protected:
  void SetUp() override {
    RequestRoadFixture::SetUp();
    const std::string description =
        ServiceSection("Calc", "Add", 2) +
        TavSection("Add", "adder.tav", "a:b:sum", "TerminalOutputType=PlainText") +
        AdderTerminals("Add") + Route(1, "/add/:a/:b", "Method", "GET", "Add") +
        Route(2, "/sum", "Method", "POST", "Add");
    LoadService("Calc", description, {{"adder.tav", kAdderTav}});
    StartServer("LimitRequestBody 16M\n");
  }
};

TEST_F(BodyMemoryTest, AnnouncingTheLimitAndSendingTwoBytesAllocatesLittle) {
  struct Row {
    const char* method;
    const char* target;
    const char* type;
  };
  const Row rows[] = {
      {"POST", "/Calc/sum", "application/x-www-form-urlencoded"},
      {"POST", "/Calc/sum", "application/octet-stream"},
      {"GET", "/Calc/add/1/2", "application/x-www-form-urlencoded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.type);
    HttpTestClient client(Port());
    g_largestAllocation.store(0);
    ASSERT_TRUE(
        client.send(RequestText(row.method, row.target,
                                std::string("Content-Type: ") + row.type +
                                    "\r\nContent-Length: " + std::to_string(kBodyLimit) + "\r\n") +
                    "a="));
    ASSERT_TRUE(client.finishSending());
    // The server closes once the handler has seen the body end short.
    EXPECT_TRUE(client.readUntilClosed().has_value());
    EXPECT_LT(g_largestAllocation.load(), kSmallBound);
  }
}

}  // namespace
}  // namespace tarvel::testing
