// The networking core stand-in, loaded from its file as the runtime loads it,
// with a service and socket owners of the test's own.
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "networking/rivave.h"
#include "networking/sarn_xt.h"

namespace {

using hj::sarnXT::ByteBlock;
using hj::sarnXT::CoreStatus;

// Records what the core delivers; answers the message type 99 with an error.
class RecordingOwner final : public hj::sarnXT::ISocketOwner {
 public:
  // The count starts at 1 for the test's own hold and nothing is deleted at zero, because the
  // object is a plain member of the service. A test can therefore read the count after the core
  // has finished and expect exactly 1.
  std::uint32_t AddRef() override { return ++references; }
  std::uint32_t Release() override { return --references; }
  void receive(std::uint8_t type, std::uint64_t, const ByteBlock& payload,
               CoreStatus& status) override {
    // The event text carries type and length only, so type 2 with 20 bytes is recorded as "m2:20";
    // the payload's content is not looked at.
    Add("m" + std::to_string(type) + ":" + std::to_string(payload.length));
    // A delivery on the test's thread adds an extra event, so the exact list comparisons in the
    // tests fail without a separate thread check.
    if (std::this_thread::get_id() == testThread) Add("on the test's thread");
    // The answer travels back through the status: a nonzero code ends the connection, and -5 is
    // the value the test later reads from LastErrorForTest.
    status.code = type == 99 ? -5 : 0;
  }
  void status(std::int32_t state, std::uint64_t, CoreStatus& status) override {
    Add("s" + std::to_string(state));
    status.code = 0;
  }
  void onAccessTokenChange(std::uint64_t, CoreStatus&) override {}
  void configure() override {}

  // Returns a copy made under the lock, because the core's thread may be appending while the test
  // reads.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }

  std::atomic<std::uint32_t> references{1};
  // Taken when the fixture is built, which happens on the thread that runs the test body.
  std::thread::id testThread = std::this_thread::get_id();

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
  }
  std::mutex lock;
  std::vector<std::string> events;
};

class OneOwnerService final : public hj::sarnXT::IService2 {
 public:
  std::uint32_t AddRef() override { return ++references; }
  std::uint32_t Release() override { return --references; }
  hj::sarnXT::ISocketOwner* onServiceConnect(hj::sarnXT::ISocket*, std::uint64_t,
                                             CoreStatus&) override {
    return nullptr;
  }
  void onServiceConnect2(hj::sarnXT::ISocketOwner** result, hj::sarnXT::ISocket*, std::uint64_t,
                         bool* accepted, CoreStatus& status) override {
    // The reference is added before the pointer is handed out, so the core holds one of its own.
    // Once the connection is over the count must be back at 1.
    owner.AddRef();
    *result = &owner;
    *accepted = true;
    status.code = 0;
  }
  void onConnectionChange(std::uint64_t, std::int32_t, CoreStatus&) override {}

  std::atomic<std::uint32_t> references{1};
  // Every connection gets this same owner. Each test opens one connection at most, so the event
  // list belongs to it alone.
  RecordingOwner owner;
};

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    // RTLD_NOW resolves the library's symbols at load, so a missing one shows up here and not in
    // the middle of a test.
    library_ = dlopen(SARN_CORE_FILE, RTLD_NOW);
    auto entry =
        reinterpret_cast<hj::sarnXT::GetInterfaceFunction>(dlsym(library_, "GetInterface"));
    std::int32_t code = -1;
    // The export returns a general interface, and the cast gives null if the object is not the
    // version 3 core.
    core_ = dynamic_cast<hj::sarnXT::ISarnXT3*>(entry(hj::sarnXT::kSarnXT3Version, &code));
  }
  ~CoreTest() override {
    // The core's code lives in the loaded library, so its reference must go before dlclose unmaps
    // that code.
    if (core_ != nullptr) core_->Release();
    dlclose(library_);
  }
  hj::sarnXT::IRegistration* Register(const wchar_t* name, CoreStatus& status) {
    const ByteBlock empty;
    return core_->RegisterService(name, name, L"HJ", L"1.0.0.0", &empty, 1, &service_, status);
  }
  static void Send(hj::sarnXT::ISocket& socket, std::uint8_t type, std::uint32_t length) {
    // The bytes live only until this function returns, while delivery happens later on the core's
    // thread.
    const std::vector<std::uint8_t> bytes(length, 7);
    CoreStatus status;
    socket.Send(type, {bytes.data(), length}, status);
  }

  void* library_ = nullptr;
  hj::sarnXT::ISarnXT3* core_ = nullptr;
  OneOwnerService service_;
};

TEST_F(CoreTest, RegistrationNeedsTheSocketLibraryAndAFreeName) {
  ASSERT_NE(core_, nullptr);
  CoreStatus status;
  // No RivaveStartup has run yet, so registration is refused with a code of its own and no object.
  EXPECT_EQ(Register(L"Early", status), nullptr);
  EXPECT_EQ(status.code, hj::sarnXT::kCoreNotStarted);
  RivaveStartup();
  hj::sarnXT::IRegistration* registration = Register(L"Svc", status);
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(status.code, 0);
  CoreStatus second;
  EXPECT_EQ(Register(L"Svc", second), nullptr);
  EXPECT_EQ(second.code, hj::sarnXT::kCoreNameInUse);
  registration->Shutdown(status);
  registration->Release();
  // Only the initial count of 1 may remain once the registration is shut down and released.
  EXPECT_EQ(service_.references, 1u) << "the core let the service go";
  RivaveCleanup();
}

TEST_F(CoreTest, MessagesAndStatesArriveInOrderOnTheCoresThread) {
  RivaveStartup();
  CoreStatus status;
  hj::sarnXT::IRegistration* registration = Register(L"Ordered", status);
  hj::sarnXT::ISocket* socket = core_->ConnectToService(L"Ordered", false, status);
  ASSERT_NE(socket, nullptr);
  // The length is ten times the type, giving 10, 20 and 30 bytes, so a swapped or mixed-up message
  // would show in the events.
  for (std::uint8_t type : {1, 2, 3}) Send(*socket, type, type * 10u);
  socket->Close(status);
  // Close does not have to finish the deliveries itself; the events are compared only after this
  // wait.
  socket->WaitIdle();
  EXPECT_TRUE(socket->IsDead());
  // An orderly close reports state 6 and then 7, both after the messages that were sent before it.
  EXPECT_EQ(service_.owner.Events(),
            (std::vector<std::string>{"m1:10", "m2:20", "m3:30", "s6", "s7"}));
  EXPECT_EQ(service_.owner.references, 1u) << "the core dropped its owner reference";
  socket->Release();
  registration->Shutdown(status);
  registration->Release();
  RivaveCleanup();
}

TEST_F(CoreTest, AnErrorAnswerKillsTheConnection) {
  RivaveStartup();
  CoreStatus status;
  hj::sarnXT::IRegistration* registration = Register(L"Killed", status);
  hj::sarnXT::ISocket* socket = core_->ConnectToService(L"Killed", false, status);
  Send(*socket, 1, 1);
  Send(*socket, 99, 1);
  // Sent after the message that gets the error answer, so it must not reach the owner: the events
  // end with "m99:1" and "s7", without the state 6 of an orderly close.
  Send(*socket, 2, 1);
  socket->WaitIdle();
  EXPECT_TRUE(socket->IsDead());
  EXPECT_EQ(socket->LastErrorForTest(), -5);
  EXPECT_EQ(service_.owner.Events(), (std::vector<std::string>{"m1:1", "m99:1", "s7"}));
  CoreStatus late;
  socket->Send(3, {}, late);
  EXPECT_EQ(late.code, hj::sarnXT::kCoreRefused);
  socket->Release();
  registration->Shutdown(status);
  registration->Release();
  RivaveCleanup();
}

TEST_F(CoreTest, ShutdownEndsConnectionsBeforeItReturns) {
  RivaveStartup();
  CoreStatus status;
  hj::sarnXT::IRegistration* registration = Register(L"Stopped", status);
  hj::sarnXT::ISocket* socket = core_->ConnectToService(L"Stopped", false, status);
  Send(*socket, 1, 4);
  socket->WaitIdle();
  registration->Shutdown(status);
  // Checked with no WaitIdle in between, since Shutdown itself must have ended the connection by
  // the time it returns.
  EXPECT_TRUE(socket->IsDead());
  EXPECT_EQ(service_.owner.Events(), (std::vector<std::string>{"m1:4", "s7"}));
  EXPECT_EQ(service_.owner.references, 1u);
  EXPECT_EQ(service_.references, 1u);
  // The registration object is still held here, yet its name can no longer be connected to.
  EXPECT_EQ(core_->ConnectToService(L"Stopped", false, status), nullptr);
  EXPECT_EQ(status.code, hj::sarnXT::kCoreNoService);
  socket->Release();
  registration->Release();
  RivaveCleanup();
}

}  // namespace
