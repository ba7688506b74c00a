// Each logger's tag table: no two names share an id except those listed here,
// and every id fits the logger's configuration.
#include <gtest/gtest.h>

#include "service_model/common/belmix_logger.h"
#include "service_model/common/tarvel_logger.h"
#include "support/named_id_table.h"

namespace {

using Names = std::vector<std::string>;
using SharedMap = std::map<std::int64_t, Names>;

TEST(TraceTagTables, TarvelSharesOnlyTheIdsMeantToBeShared) {
  // The whole map is compared, so a new clash fails the test, and so does the loss of a listed
  // one. The order of the names within a list counts too.
  const SharedMap expected = {
      {19, {"kTagEngineVersion", "kTagWebService"}},
      {26, {"kTagAuxTavThreadStopped", "kTagSysAdminThreadDetails"}},
  };
  EXPECT_EQ(test_support::SharedIds(tarvel::kTraceTags), expected);
}

TEST(TraceTagTables, BelmixSharesNoId) {
  EXPECT_EQ(test_support::SharedIds(belmix::kTraceTags), SharedMap{});
}

TEST(TraceTagTables, IdsFitTheConfiguration) {
  for (const auto& row : tarvel::kTraceTags) {
    // The bound is exclusive: an id equal to kTagCount already fails, and the row's name tells
    // which tag it was.
    EXPECT_LT(row.id, hj::traceengine::kTagCount) << row.name;
  }
  for (const auto& row : belmix::kTraceTags) {
    EXPECT_LT(row.id, hj::traceengine::kTagCount) << row.name;
  }
}

// Samples the first row of each table to tie its text and id to the constant of the same name.
TEST(TraceTagTables, RowsAreTheConstantsCodeUses) {
  EXPECT_EQ(tarvel::kTraceTags[0].id, tarvel::kTagApplicationServerDetails);
  EXPECT_STREQ(tarvel::kTraceTags[0].name, "kTagApplicationServerDetails");
  EXPECT_EQ(belmix::kTraceTags[0].id, belmix::kTagTavInfo);
  EXPECT_STREQ(belmix::kTraceTags[0].name, "kTagTavInfo");
}

}  // namespace
