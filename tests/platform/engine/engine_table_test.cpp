// The version file decides the table version and which entries are filled;
// the exports, starts and stops.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/engine/engine_copy.h"

// Defined in engine_headers_c.c and compiled as C, so it needs C linkage for the names to match.
extern "C" int32_t TableVersionFromC(const KRCIntTable* table);

namespace {

// Entries every table version offers.
const std::vector<int> kAlways = {8,   16,  24,  32,  48,  56,  64,  72,  80,  88,
                                  112, 120, 128, 136, 144, 152, 160, 168, 176, 184,
                                  192, 272, 280, 296, 336, 344, 352, 360};

// Reads the table as raw memory, whatever the type of the member there; an entry that is not
// filled reads as 0. Copying the bytes avoids reading a function pointer through an integer type.
uint64_t WordAt(const KRCIntTable* table, int offset) {
  uint64_t word;
  std::memcpy(&word, reinterpret_cast<const char*>(table) + offset, sizeof word);
  return word;
}

struct VersionRow {
  const char* name;
  int32_t version;
  // Byte offsets into KRCIntTable, each a multiple of 8.
  std::vector<int> filled;  // besides kAlways
};

// A newer table does not simply add entries. From 18 to 19 it gains 488, 496 and 504 but loses
// 224, 232, 256 and 264; at 20 it gains 512 and 520 and loses 40. The row for 30 adds 632 to 744,
// and 31 adds only 616.
const VersionRow kVersionRows[] = {
    {"below every generation", 0, {40, 224, 232, 256, 264}},
    {"negative", -5, {40, 224, 232, 256, 264}},
    {"callbacks at 18", 18, {40, 224, 232, 256, 264, 480}},
    {"element entries at 19", 19, {40, 480, 488, 496, 504}},
    {"new open at 20", 20, {480, 488, 496, 504, 512, 520}},
    {"projects at 30", 30, {480, 488, 496, 504, 512, 520, 632, 640, 648, 656, 664,
                            672, 680, 688, 696, 704, 712, 720, 728, 736, 744}},
    {"text to path at 31", 31, {480, 488, 496, 504, 512, 520, 616, 632, 640, 648, 656,
                                664, 672, 680, 688, 696, 704, 712, 720, 728, 736, 744}},
};

TEST(EngineTable, VersionFileDecidesWhichEntriesAreFilled) {
  for (const VersionRow& row : kVersionRows) {
    SCOPED_TRACE(row.name);
    EngineCopy engine({"TableVersion = " + std::to_string(row.version) + "\n"});
    const KRCIntTable* table = engine.Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(KRCIntTableVersion(table), row.version);
    // The version is the low half of the first word, which relies on a little-endian machine.
    EXPECT_EQ(static_cast<int32_t>(WordAt(table, 0) & 0xFFFFFFFF), row.version);
    std::set<int> filled(kAlways.begin(), kAlways.end());
    filled.insert(row.filled.begin(), row.filled.end());
    // Starts at 8 because the first word holds the version. Each word is checked both ways, so an
    // entry filled without being listed fails just like a missing one.
    for (int offset = 8; offset < static_cast<int>(sizeof(KRCIntTable)); offset += 8) {
      SCOPED_TRACE(offset);
      EXPECT_EQ(WordAt(table, offset) != 0, filled.count(offset) == 1);
    }
  }
}

struct SettingsRow {
  const char* name;
  // Without a value no version file is written, which differs from a file that sets nothing.
  std::optional<std::string> versionFile;
  bool hasTable;
  // This and engineVersion are not looked at when hasTable is false.
  int32_t tableVersion;
  const char* engineVersion;
};

// A key that is left out keeps its default: setting only TableVersion = 19 still gives engine
// version 9.0.1. A mistake in the file is not skipped; it leaves the program without a table.
const SettingsRow kSettingsRows[] = {
    {"no version file takes the defaults", std::nullopt, true, 31, "9.0.1"},
    {"both keys", "EngineVersion = 8.6.1\nTableVersion = 20\n", true, 20, "8.6.1"},
    {"comments and blanks", "# engine\n\n  TableVersion = 19   # old\n", true, 19, "9.0.1"},
    {"null table", "NullTable = 1\n", false, 0, ""},
    {"unknown key refuses to start", "TableVersoin = 20\n", false, 0, ""},
    {"bad number refuses to start", "TableVersion = twenty\n", false, 0, ""},
    {"line without '=' refuses to start", "TableVersion 20\n", false, 0, ""},
};

TEST(EngineTable, VersionFileSettings) {
  for (const SettingsRow& row : kSettingsRows) {
    SCOPED_TRACE(row.name);
    EngineCopy engine({row.versionFile});
    ASSERT_EQ(engine.Table() != nullptr, row.hasTable);
    // Both exports must hand out the same pointer, or null alike.
    EXPECT_EQ(engine.ServerTable(), engine.Table());
    if (!row.hasTable) continue;
    EXPECT_EQ(KRCIntTableVersion(engine.Table()), row.tableVersion);
    KRHandle version = nullptr;
    ASSERT_EQ(engine.Table()->appGetPropertyHandle(engine.OpenApp(), KR_APP_PROP_VERSION_TEXT,
                                                   &version, nullptr),
              KR_OK);
    EXPECT_EQ(engine.TakeText(version), row.engineVersion);
  }
}

// What the version file in one engine folder must lead to.
struct LayoutRow {
  const char* folder;
  const char* engineVersion;
  int32_t tableVersion;
};

const LayoutRow kLayoutRows[] = {
    {"9.0", "9.0.1", 31},
    {"8.6", "8.6.1", 20},
    {"8.0", "8.0.1", 18},
};

// The engines the build lays out for other tests, loaded where they lie.
TEST(EngineTable, BuildTreeHasAnEngineFolderPerVersion) {
  for (const LayoutRow& row : kLayoutRows) {
    for (const char* flavour : {"krrt", "krqxrt"}) {
      SCOPED_TRACE(std::string(row.folder) + "/" + flavour);
      const std::string path =
          std::string(KR_ENGINE_DIR) + "/" + row.folder + "/" + flavour + ".so";
      // RTLD_LOCAL keeps the symbols of each module out of the lookups of others, which matters as
      // all of them export the same names.
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(module, nullptr) << dlerror();
      auto get = reinterpret_cast<KRGetCIntTableFn>(dlsym(module, KR_EXPORT_TABLE_SERVER));
      // A missing export becomes a null table, so the check below reports it instead of a call
      // through null.
      const KRCIntTable* table = get ? get() : nullptr;
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(KRCIntTableVersion(table), row.tableVersion);
      KRRefId app = 0;
      KRHandle version = nullptr;
      ASSERT_EQ(table->openAppRef(nullptr, 3363, -1, &app, nullptr), KR_OK);
      ASSERT_EQ(table->appGetPropertyHandle(app, KR_APP_PROP_VERSION_TEXT, &version, nullptr),
                KR_OK);
      const auto* block = static_cast<const KRStringBlock*>(*version);
      // Uses the count for the length and copies the text before the handle is freed.
      EXPECT_EQ(std::string(KRStringBytes(block), block->count), row.engineVersion);
      table->freeHandle(version);
      table->closeAppRef(&app);
      dlclose(module);
    }
  }
}

// The C function returns -1 if it finds openAppRef empty, so getting 20 shows that C code sees
// both that entry and the version.
TEST(EngineTable, HeadersServeCallersWrittenInC) {
  EngineCopy engine({"TableVersion = 20\n"});
  EXPECT_EQ(TableVersionFromC(engine.Table()), 20);
}

TEST(EngineTable, SecondFlavourIsTheSameEngine) {
  // The version file sets 18 rather than the default 31, so the check below also shows that this
  // flavour reads its file.
  EngineCopy engine({std::string("TableVersion = 18\n"), "krqxrt"});
  ASSERT_NE(engine.Table(), nullptr);
  EXPECT_EQ(KRCIntTableVersion(engine.Table()), 18);
  EXPECT_NE(engine.OpenApp(), 0u);
}

// Each start gives a token of its own, and stopping one leaves the other live: 2 starts less 1
// stop is 1.
TEST(EngineTable, StartsAndStopsAreCountedByToken) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  uint64_t first = 0;
  uint64_t second = 0;
  ASSERT_EQ(table->start(&first, 2, 0), KR_OK);
  ASSERT_EQ(table->start(&second, 2, 0), KR_OK);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(table->secondStart(first), KR_OK);
  EXPECT_EQ(table->stop(first), KR_OK);
  EXPECT_NE(table->stop(first), KR_OK);  // a token stops once
  EXPECT_NE(table->secondStart(12345), KR_OK);
  const KREngineStatsForTest stats = engine.Stats();
  EXPECT_EQ(stats.starts, 2);
  EXPECT_EQ(stats.secondStarts, 1);
  EXPECT_EQ(stats.stops, 1);
  EXPECT_EQ(stats.liveStarts, 1);
  // The repeated stop of first and the made-up token 12345 are the two refusals; neither adds to
  // stops or secondStarts.
  EXPECT_EQ(stats.badTokens, 2);
  EXPECT_EQ(table->stop(second), KR_OK);
  EXPECT_EQ(engine.Stats().liveStarts, 0);
}

}  // namespace
