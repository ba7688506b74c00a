/*
 * Fills the two lists that the request API hands out and walks them with GetFirst and GetNext, as
 * a caller does, until null ends the walk. The checks cover order, conversion to wide text,
 * refilling after a free and an insert under an earlier error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/request_api/key_value_pair_list.h"
#include "frontend/request_api/uploaded_files_list.h"

namespace {

// Copies the texts out, so the result stays valid after the list is freed.
std::vector<std::wstring> Pairs(const KeyValuePairList& list) {
  std::vector<std::wstring> texts;
  for (const KeyValuePair* pair = list.GetFirst(); pair != nullptr; pair = list.GetNext(pair)) {
    texts.push_back(std::wstring(pair->GetKey().c_str()) + L"=" + pair->GetValue().c_str());
  }
  return texts;
}

TEST(KeyValuePairListTest, AppendsInOrderAndRefillsAfterFree) {
  KeyValuePairList list;
  hj::brx::StatusChain status;
  // Freeing an empty list must be harmless.
  list.FreeKeyValuePairList();
  EXPECT_EQ(list.GetFirst(), nullptr);
  list.insert("a", "1", status);
  list.insert("b", nullptr, status);
  // The bytes are UTF-8 and come back as wide characters: C3 A9 becomes U+00E9 and E2 82 AC
  // becomes U+20AC. The null value before it reads back as empty text.
  list.insert("caf\xC3\xA9", "\xE2\x82\xAC", status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(Pairs(list), (std::vector<std::wstring>{L"a=1", L"b=", L"caf\u00E9=\u20AC"}));
  list.FreeKeyValuePairList();
  EXPECT_EQ(list.GetFirst(), nullptr);
  list.insert("c", "3", status);
  EXPECT_EQ(Pairs(list), (std::vector<std::wstring>{L"c=3"}));
}

TEST(KeyValuePairListTest, AppendsNothingAfterAnError) {
  KeyValuePairList list;
  hj::brx::StatusChain status;
  status.SetError(-67001);
  list.insert("a", "1", status);
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(status.code, -67001);
}

TEST(UploadedFilesListTest, KeepsEntriesInOrderAndReleasesThemAll) {
  // Made with new because the list is given up through Release and not delete.
  auto* list = new UploadedFilesList;
  hj::brx::StatusChain status;
  list->insert(L"/tmp/up1", L"a.txt", L"text/plain", 3, status);
  list->insert(L"/tmp/up2", L"b.png", L"image/png", 4096, status);
  list->insert(L"/tmp/up3", L"c", L"", 0, status);
  EXPECT_EQ(list->GetCount(), 3u);
  std::vector<std::wstring> names;
  uint32_t total = 0;
  for (const UploadedFileEntry* entry = list->GetFirst(); entry != nullptr;
       entry = list->GetNext(entry)) {
    names.push_back(std::wstring(entry->GetLocalFilename().c_str()) + L"|" +
                    entry->GetClientFilename().c_str() + L"|" + entry->GetContentType().c_str());
    total += entry->GetSize();
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"/tmp/up1|a.txt|text/plain",
                                              L"/tmp/up2|b.png|image/png", L"/tmp/up3|c|"}));
  // 3 + 4096 + 0; the empty file still has its entry.
  EXPECT_EQ(total, 4099u);
  list->Release();  // the sanitizer build reports any entry left behind
}

}  // namespace
