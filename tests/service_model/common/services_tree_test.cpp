// The folders of the services tree, below the public application-data folder.
#include <gtest/gtest.h>

#include <string>

#include "hj/brx/osdep/known_folders.h"
#include "service_model/common/services_tree.h"

namespace {

using belmix::ServicesTree;
using hj::brx::NString;

TEST(ServicesTree, NamesEachFolderBelowTheProductFolder) {
  // The expected root starts from the folder the library reports at run time, so the test does not
  // depend on one machine's path.
  const std::string root = NString(hj::brx::osdep::GetHJPubAppDataDir()).c_str() +
                           std::string("/Web Services Orlo 64-bit");
  EXPECT_EQ(NString(ServicesTree::Root()).c_str(), root);
  // Each row points to a static function. The comparison is exact, so the trailing slash counts:
  // the install folder ends in one, the other three do not.
  const struct {
    hj::brx::WString (*folder)();
    const char* relative;
  } rows[] = {
      {&ServicesTree::Deployed, "/UserServices/deployed"},
      {&ServicesTree::Install, "/UserServices/install/"},
      {&ServicesTree::System, "/HJ_SystemServices"},
      {&ServicesTree::Temp, "/temp"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.relative);
    EXPECT_EQ(NString(row.folder()).c_str(), root + row.relative);
  }
}

}  // namespace
