/*
 * Tests the container that loads a service library and forwards lifecycle calls and runs to its
 * exported entries. Each test copies real libraries into a scratch service directory, builds a
 * container on them and passes requests made by SumDescription. The outcome is read from the
 * status code, the sum output and the call log kept inside the library. The threaded test also
 * uses the library's gate to hold runs inside while the container is destroyed.
 */
#include "execution/tav_calls/web_service_dll_container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "execution/engine_bridge/execution_status.h"
#include "support/wide_paths.h"
#include "hj/brx/osdep/shared_library.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/tav_info.h"

namespace tarvel {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::brx::osdep::SharedLibrary;

using CallLogFn = const char* (*)();
using OpenGateFn = void (*)();
using WaitInsideFn = int (*)(int, int);

// A service directory holding copies of the built test libraries, so each
// test loads fresh modules whose call logs start empty.
class DllContainerTest : public ::testing::Test {
 protected:
  DllContainerTest() { scratch_.MakeDirectory("service"); }

  // copy_file throws when the target exists, so a test can install each library only once.
  std::string Install(const std::string& library) {
    const std::string target = scratch_.Path("service/" + library);
    std::filesystem::copy_file(std::string(CREST_LIBRARY_DIR "/") + library, target);
    return target;
  }
  WString ServiceDir() const { return WidePath(scratch_, "service"); }

  // The log of the library at path, which the container has loaded.
  static std::string CallLog(const std::string& path) {
    // Opening a path that is already loaded yields the same module, so this reads the log the
    // container's calls wrote. The container must therefore still be alive: after an unload this
    // would load a fresh copy with an empty log. The text is copied into the returned string
    // before module is released.
    SharedLibrary module{WString(path.c_str())};
    auto log = reinterpret_cast<CallLogFn>(module.GetProcAddress("CRestCallLogForTest", true));
    return log != nullptr ? log() : "(no library)";
  }

  // A description with DBL inputs a and b and the DBL output sum.
  static std::unique_ptr<belmix::TavInfo> SumDescription(double a, double b) {
    auto tavInfo = std::make_unique<belmix::TavInfo>(
        WString(L"Sum"), WString(), belmix::MethodKind::WebMethod, WString(L"Orders"), WString(), 0,
        false, false, true, belmix::TerminalOutputType::JSON, true, false);
    // The pane numbers follow the order here, so a, b and sum get 0, 1 and 2.
    const struct {
      const wchar_t* name;
      uint8_t output;
      double value;
    } terminals[] = {{L"a", 0, a}, {L"b", 0, b}, {L"sum", 1, 0}};
    uint8_t pane = 0;
    for (const auto& spec : terminals) {
      auto terminal =
          std::make_unique<belmix::TerminalParam>(WString(spec.name), pane++, spec.output);
      auto value = std::make_unique<belmix::KRScalarParameter>(belmix::KRDataType::DBL);
      // The output stays unset, which lets Sum tell a run that wrote its result from one that did
      // not.
      if (spec.output == 0) value->SetValue(spec.value);
      terminal->setParameter(std::move(value));
      tavInfo->addTerminalToEndOfList(std::move(terminal));
    }
    return tavInfo;
  }

  // Answers -1 when no run has set the output, so tests should pick inputs whose sum is not -1.
  static double Sum(const belmix::TavInfo& tavInfo) {
    auto* sum = static_cast<belmix::KRScalarParameter*>(
        tavInfo.findTerminal(WString(L"sum"))->getParameter());
    return sum->IsValueSet() ? sum->getValueAs<double>() : -1;
  }

  hj::support::ScratchDirectory scratch_;
};

TEST_F(DllContainerTest, CallsTheEntriesInOrder) {
  const std::string path = Install("Orders.so");
  {
    StatusChain status;
    WebServiceDllContainer container(ServiceDir(), WString(L"Orders.so"), WString(L"Orders"),
                                     status);
    ASSERT_EQ(status.code, 0);
    container.Init(status);
    auto request = SumDescription(2, 3.5);
    // The 7 comes back in the log as Run(7), which shows that the number reaches the entry
    // unchanged; the sum is 2 + 3.5 = 5.5.
    container.Run(request.get(), 7, status);
    EXPECT_EQ(Sum(*request), 5.5);
    container.Pause(status);
    container.Resume(status);
    container.Finalize(status);
    EXPECT_EQ(status.code, 0);
    // The log is read inside the block, before the container's destructor can unload the library.
    EXPECT_EQ(CallLog(path), "Init;Run(7);Pause;Resume;Finalize;");
  }
}

TEST_F(DllContainerTest, ExtensionlessPathGetsTheLibrarySuffix) {
  Install("Orders.so");
  StatusChain status;
  WebServiceDllContainer container(ServiceDir(), WString(L"Orders"), WString(L"Orders"), status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(container.getDllPath(), WidePath(scratch_, "service/Orders.so"));
}

TEST_F(DllContainerTest, SystemServiceReceivesTheManager) {
  const std::string path = Install("VURIDizUdeva.so");
  StatusChain status;
  WebServiceDllContainer container(ServiceDir(), WString(L"VURIDizUdeva.so"),
                                   WString(L"VURIDizUdeva"), status);
  ASSERT_EQ(status.code, 0);
  int manager = 0;  // any address stands for the manager here
  // The library only reports whether it received a pointer, so the address of an int will do;
  // nothing may use it as a real manager.
  container.LoadSetSysAdminManagerFnPtr(WString(L"VURIDizUdeva"),
                                        reinterpret_cast<SysAdminManager*>(&manager), status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(CallLog(path), "SetSysAdminManager(set);");
}

TEST_F(DllContainerTest, MissingOptionalEntryLeavesTheServiceUsable) {
  const std::string path = Install("Orders.so");
  StatusChain status;
  WebServiceDllContainer container(ServiceDir(), WString(L"Orders.so"), WString(L"Orders"), status);
  ASSERT_EQ(status.code, 0);
  // Orders.so loads and runs but lacks this one entry, so the error belongs to this call alone and
  // not to the container.
  container.LoadSetSysAdminManagerFnPtr(WString(L"Orders"), nullptr, status);
  EXPECT_EQ(status.code, kStatusNoSysAdminExport);
  // A fresh status is needed because a call given a status that already holds an error does
  // nothing.
  StatusChain next;
  container.Init(next);
  EXPECT_EQ(next.code, 0);
  EXPECT_EQ(CallLog(path), "Init;");
}

TEST_F(DllContainerTest, RefusesLibrariesAndPathsItCannotUse) {
  Install("Orders.so");
  Install("NoRun.so");
  Install("NoResume.so");
  scratch_.WriteFile("service/Text.so", "not a shared library\n");
  scratch_.MakeDirectory("elsewhere");
  // This is a working copy of Orders.so outside the service directory, so the rows that point to
  // it can fail only because of where it lies, not because of what it contains.
  std::filesystem::copy_file(std::string(CREST_LIBRARY_DIR "/Orders.so"),
                             scratch_.Path("elsewhere/Orders.so"));
  // The link sits inside the service directory but leads out of it, so a check on the path's text
  // alone would let it pass.
  scratch_.MakeLink(scratch_.Path("elsewhere"), "service/link");
  const std::string absolute = scratch_.Path("service/Orders.so");
  const struct {
    const char* name;
    // Held as a wstring because the absolute path is built at run time; its characters are widened
    // one by one, which is right for ASCII paths only.
    std::wstring dllPath;
    const wchar_t* serviceName;
    int32_t code;
  } rows[] = {
      {"missing library", L"Missing.so", L"Missing", kStatusLibraryNotLoaded},
      {"not a shared library", L"Text.so", L"Text", kStatusLibraryNotLoaded},
      {"lacks its prefixed Run", L"NoRun.so", L"NoRun", kStatusNoRunExport},
      {"lacks Resume", L"NoResume.so", L"NoResume", kStatusNoResumeExport},
      {"wrong service name", L"Orders.so", L"Other", kStatusNoRunExport},
      {"climbs out", L"../elsewhere/Orders.so", L"Orders", kStatusLibraryNotLoaded},
      {"leaves through a link", L"link/Orders.so", L"Orders", kStatusLibraryNotLoaded},
      {"absolute", std::wstring(absolute.begin(), absolute.end()), L"Orders",
       kStatusLibraryNotLoaded},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    WebServiceDllContainer container(ServiceDir(), WString(row.dllPath.c_str()),
                                     WString(row.serviceName), status);
    // The codes separate three stages: the library did not load, it has no Run under the service
    // name's prefix, or a later entry such as Resume is missing. The row with service name Other
    // shows that the prefix comes from the service name and not from the file name.
    EXPECT_EQ(status.code, row.code);
    StatusChain call;
    container.Finalize(call);  // never reaches a missing entry
    EXPECT_NE(call.code, 0);
  }
}

TEST_F(DllContainerTest, EntryThatThrowsIsReportedAndLeavesTheCountBalanced) {
  Install("Orders.so");
  {
    StatusChain status;
    WebServiceDllContainer container(ServiceDir(), WString(L"Orders.so"), WString(L"Orders"),
                                     status);
    // The input b = -1 makes the library's Run throw; the container must turn that into a status
    // instead of letting the exception out.
    auto request = SumDescription(1, -1);
    container.Run(request.get(), 3, status);
    EXPECT_EQ(status.code, kStatusUnexpected);
    StatusChain next;
    // The second run uses the same container and gives 1 + 1 = 2, so a throwing entry does not
    // spoil later calls.
    auto good = SumDescription(1, 1);
    container.Run(good.get(), 4, next);
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(Sum(*good), 2);
  }  // a count left above 0 would make destruction wait for ever
}

TEST_F(DllContainerTest, DestructionWaitsForRunsInside) {
  const std::string path = Install("Orders.so");
  SharedLibrary module{WString(path.c_str())};  // keeps the hooks reachable
  auto openGate =
      reinterpret_cast<OpenGateFn>(module.GetProcAddress("CRestOpenGateForTest", false));
  auto waitInside =
      reinterpret_cast<WaitInsideFn>(module.GetProcAddress("CRestWaitInsideForTest", false));

  StatusChain status;
  auto container = std::make_unique<WebServiceDllContainer>(ServiceDir(), WString(L"Orders.so"),
                                                            WString(L"Orders"), status);
  ASSERT_EQ(status.code, 0);
  // These inputs make the library hold both runs at its gate until openGate is called. The sums
  // are then -1 + 5 = 4 and -2 + 5 = 3.
  auto first = SumDescription(-1, 5);
  auto second = SumDescription(-2, 5);
  std::thread one([&] {
    // Each thread has its own status, since sharing one would be a data race.
    StatusChain own;
    container->Run(first.get(), 1, own);
  });
  std::thread two([&] {
    StatusChain own;
    container->Run(second.get(), 2, own);
  });
  // Both runs must be inside before the destroyer starts. Otherwise reset could empty the pointer
  // while a thread is still calling through it, and the test would not show destruction waiting.
  ASSERT_EQ(waitInside(2, 10000), 1);
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    container.reset();
    destroyed = true;
  });
  // The calls are held at the gate, so the destroyer cannot be done; had it
  // freed the library under them, the sanitizers would stop the calls below.
  EXPECT_FALSE(destroyed.load());
  openGate();
  one.join();
  two.join();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  // The results are read after the joins, so the writes made by the run threads are visible here.
  EXPECT_EQ(Sum(*first), 4);
  EXPECT_EQ(Sum(*second), 3);
}

TEST_F(DllContainerTest, NothingHappensWithAnErrorAlreadySet) {
  const std::string path = Install("Orders.so");
  StatusChain status;
  WebServiceDllContainer container(ServiceDir(), WString(L"Orders.so"), WString(L"Orders"), status);
  StatusChain failed;
  failed.SetError(-1);
  container.Init(failed);
  auto request = SumDescription(1, 1);
  container.Run(request.get(), 9, failed);
  // The earlier error is neither cleared nor replaced, so the caller still sees the first cause.
  EXPECT_EQ(failed.code, -1);
  EXPECT_EQ(CallLog(path), "");
}

}  // namespace
}  // namespace tarvel
