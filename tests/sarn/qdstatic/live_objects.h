// A fixture that checks, after each test, that every payload object the test
// made has been released again.
#pragma once

#include <gtest/gtest.h>

#include "dynamicdata/qdd_guts.h"

namespace qdstatic::test {

class LiveObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = QddLiveObjectCountForTest(); }
  void TearDown() override {
    EXPECT_EQ(QddLiveObjectCountForTest(), before_) << "payload objects left";
  }

  // References held on a value's payload: AddRef then Release reads the count.
  static uint32_t References(const qdd::IGuts* guts) {
    auto* object = const_cast<qdd::IGuts*>(guts);
    object->AddRef();
    return object->Release();
  }

 private:
  int64_t before_ = 0;
};

}  // namespace qdstatic::test
