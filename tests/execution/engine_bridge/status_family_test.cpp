// The runtime's status family: every code lies in -67000 to -67037, and no
// two names share a code except the meanings listed here.
#include <gtest/gtest.h>

#include "execution/engine_bridge/execution_status.h"
#include "support/named_id_table.h"

namespace {

TEST(StatusFamily, SharesOnlyTheCodesMeantToBeShared) {
  const std::map<std::int64_t, std::vector<std::string>> expected = {
      {-67023, {"kStatusUnexpected", "kStatusTempFolderFailure", "kStatusPointException"}},
      {-67016, {"kStatusRemoveFailed", "kStatusTempFileFailure"}},
  };
  EXPECT_EQ(test_support::SharedIds(tarvel::kStatusCodes), expected);
}

TEST(StatusFamily, CodesLieInTheFamily) {
  for (const auto& row : tarvel::kStatusCodes) {
    EXPECT_LE(row.id, -67000) << row.name;
    EXPECT_GE(row.id, -67037) << row.name;
  }
}

TEST(StatusFamily, RowsAreTheConstantsCodeUses) {
  EXPECT_EQ(tarvel::kStatusCodes[4].id, tarvel::kStatusAllocationFailure);
  EXPECT_STREQ(tarvel::kStatusCodes[4].name, "kStatusAllocationFailure");
}

}  // namespace
