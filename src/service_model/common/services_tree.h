// The services tree below the public application-data folder: the product
// folder holds the options file, the user services (deployed instances and
// the install folder that takes packages), the system services and the temp
// folder of uploads. Each path is read afresh from the application-data
// folder, so a changed registry value is seen; no state, safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace belmix {

struct ServicesTree {
  static constexpr const wchar_t* kProductFolder = L"Web Services Orlo 64-bit";
  static constexpr const wchar_t* kDeployedFolder = L"UserServices/deployed";
  static constexpr const wchar_t* kInstallFolder = L"UserServices/install/";  // with its '/'
  static constexpr const wchar_t* kSystemFolder = L"HJ_SystemServices";
  static constexpr const wchar_t* kTempFolder = L"temp";

  static hj::brx::WString Root();
  static hj::brx::WString Deployed() { return Below(kDeployedFolder); }
  static hj::brx::WString Install() { return Below(kInstallFolder); }
  static hj::brx::WString System() { return Below(kSystemFolder); }
  static hj::brx::WString Temp() { return Below(kTempFolder); }
  static hj::brx::WString Below(const wchar_t* relative);

  ServicesTree() = delete;
};

}  // namespace belmix
