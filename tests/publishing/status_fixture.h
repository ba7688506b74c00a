// A fixture for the status manager: the registry names the build's server-point
// stand-in as the maker's shared folder and the trace-engine stand-in, the
// "tarvel" logger keeps every line, and helper verbs build a manager, describe
// services and read points back. Checks that no point or payload is left.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dynamicdata/qdd_guts.h"
#include "hj/brx/status_chain.h"
#include "publishing/server_point_probe.h"
#include "publishing/status_manager.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/trace_capture.h"

namespace tarvel::status::testing {

inline const std::wstring kRoot = L"\\\\.\\HJ_WebServices\\";

class StatusFixture : public belmix::test::TraceCaptureTest {
 protected:
  void SetUp() override {
    liveObjects_ = QddLiveObjectCountForTest();
    UseSharedFolder(ServerPointFolder());
    points_.Reset();
  }
  void TearDown() override {
    manager_.reset();
    tarvel::g_logger.Destroy();
    EXPECT_EQ(points_.LivePoints(), 0u) << "points left";
    EXPECT_EQ(points_.FactoryReferences(), 0u) << "factory references left";
    EXPECT_EQ(QddLiveObjectCountForTest(), liveObjects_) << "payload objects left";
    points_.Reset();
  }

  // Points the maker's shared folder at folder and makes the "tarvel" logger
  // afresh with every status tag on.
  void UseSharedFolder(const std::string& folder) {
    InstallTraceEngine(hj::support::RegistryFixture::Key("Common\\Installer") +
                       "HJSHAREDDIR64 = sz:" + folder + "\n" + moreRegistry_);
    WriteTags("tarvel",
              "Detail : 10 : yes\nManager : 11 : yes\nSvcDetail : 49 : yes\nSvc : 50 : yes\n"
              "TavDetail : 51 : yes\nTav : 52 : yes\n");
    tarvel::g_logger.Create("tarvel");
    ForgetLines();
  }

  // A manager with the handler started; status receives its construction's code.
  StatusManager& Start(hj::brx::StatusChain& status) {
    manager_ = std::make_unique<StatusManager>(status);
    manager_->EventWebServiceHandlerStart();
    return *manager_;
  }
  StatusManager& Start() {
    hj::brx::StatusChain status;
    StatusManager& manager = Start(status);
    EXPECT_EQ(status.code, 0);
    return manager;
  }

  // A service with one web-method Tav "Add" and one auxiliary Tav "Ticker".
  static ServiceSnapshot Service(uint32_t handle, const std::wstring& name,
                                 const std::string& directory) {
    ServiceSnapshot service;
    service.handle = handle;
    service.name = hj::brx::WString(name.c_str());
    service.directory = hj::brx::WString(directory.c_str());
    service.type = hj::brx::WString(L"Zorv_REST");
    service.krVersion = hj::brx::NString("9.0");
    service.tavs = {{hj::brx::WString(L"Add"), belmix::MethodKind::WebMethod, true},
                    {hj::brx::WString(L"Ticker"), belmix::MethodKind::Auxiliary, false}};
    return service;
  }

  // Lines of the "tarvel" logger whose text contains part.
  std::vector<std::string> LinesWith(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& line : probe_.Lines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  std::vector<std::string> ErrorLines() const { return LinesWith("| ERROR |"); }

  double Number(const std::wstring& name) const { return points_.Read(name).ToDouble(); }
  bool Flag(const std::wstring& name) const {
    const VarData value = points_.Read(name);
    EXPECT_EQ(value.Kind(), VarData::kBool) << std::string(name.begin(), name.end());
    return value.ToBool();
  }

  ServerPointProbe points_;
  std::unique_ptr<StatusManager> manager_;
  std::string moreRegistry_;  // further registry lines, set before SetUp

 private:
  int64_t liveObjects_ = 0;
};

}  // namespace tarvel::status::testing
