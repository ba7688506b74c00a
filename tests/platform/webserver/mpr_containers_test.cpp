// MprBuf, the lists and the hash table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "webserver/ma_alias.h"
#include "webserver/mpr_buf.h"
#include "webserver/mpr_hash.h"
#include "webserver/mpr_list.h"

namespace {

// A put is all or nothing: 6 + 5 = 11 would pass the maximum of 10, so it answers -1 and the 6
// bytes already held stay as they were. The first put also shows growth, as the buffer starts with
// 4 bytes.
TEST(MprBufTest, GrowsToItsMaximumAndRefusesBeyond) {
  MprBuf buf(4, 10);
  EXPECT_EQ(buf.put(reinterpret_cast<const uchar*>("abcdef"), 6), 6);
  EXPECT_EQ(buf.put(reinterpret_cast<const uchar*>("ghijk"), 5), -1);  // would pass 10
  EXPECT_EQ(buf.getLength(), 6);
  // Consuming 4 of the 6 bytes leaves "ef", and 2 + 8 = 10 just reaches the maximum.
  buf.adjustStart(4);
  EXPECT_EQ(buf.put(reinterpret_cast<const uchar*>("ghijklmn"), 8), 8);  // room after moving down
  // The null ends the text for the comparison but is not counted as content, so it is accepted
  // although the buffer holds its full 10 bytes.
  buf.addNull();
  EXPECT_STREQ(buf.getStart(), "efghijklmn");
  buf.adjustStart(3);
  // Moving the bytes to the front must change neither content nor length: 10 - 3 = 7 bytes remain.
  buf.copyDown();
  EXPECT_EQ(std::string(buf.getStart(), static_cast<size_t>(buf.getLength())), "hijklmn");
  buf.flush();
  EXPECT_EQ(buf.getLength(), 0);
}

TEST(MprBufTest, ConsumingEverythingRewinds) {
  MprBuf buf(8, 0);
  buf.put("12345");
  buf.adjustStart(5);
  EXPECT_EQ(buf.getLength(), 0);
  // The space is 8 again, not 8 - 5 = 3, without a call to flush().
  EXPECT_EQ(buf.getSpace(), 8);
}

TEST(MprListTest, UnlinkWhileWalkingRemovesEveryMatch) {
  MprList aliases;
  for (const char* prefix : {"/a", "/b", "/A", "/c"})
    aliases.insert(new MaAlias(prefix, "/dir", 0));
  for (MprLink* link = aliases.getFirst(); link != nullptr;) {
    // The successor is fetched first, because link is unlinked and deleted before the walk goes
    // on.
    MprLink* next = aliases.getNext(link);
    // The comparison ignores case, so both /a and /A go and two of the four aliases remain.
    if (strcasecmp(static_cast<MaAlias*>(link)->getPrefix(), "/a") == 0) {
      link->unlink();
      delete link;
    }
    link = next;
  }
  EXPECT_EQ(aliases.getNumItems(), 2);
  std::string left;
  for (MprLink* link = aliases.getFirst(); link != nullptr; link = aliases.getNext(link)) {
    left += static_cast<MaAlias*>(link)->getPrefix();
  }
  EXPECT_EQ(left, "/b/c");
  while (MprLink* link = aliases.getFirst()) delete link;  // deleting unlinks
  EXPECT_EQ(aliases.getNumItems(), 0);
}

TEST(MprListTest, StringListOwnsCopies) {
  MprStringList list;
  char text[] = "first";
  list.insert(text);
  // Changing the caller's array after the insert must not reach the list.
  text[0] = 'F';
  list.insert("second");
  MprStringData* first = static_cast<MprStringData*>(list.getFirst());
  EXPECT_STREQ(first->string, "first");
  EXPECT_STREQ(static_cast<MprStringData*>(list.getNext(first))->string, "second");
}

TEST(MprHashTableTest, LooksUpWalksAndRemoves) {
  MprHashTable table;
  MprHashEntry b("b"), a("a"), c("c"), again("a");
  EXPECT_EQ(table.insert(&b), 0);
  EXPECT_EQ(table.insert(&a), 0);
  EXPECT_EQ(table.insert(&c), 0);
  // A second entry with the same key is refused and the first one stays, as the lookup below shows
  // by its address.
  EXPECT_EQ(table.insert(&again), -1);
  EXPECT_EQ(table.lookup("a"), &a);
  EXPECT_EQ(table.lookup("A"), nullptr);
  std::string keys;
  for (MprHashEntry* entry = table.getFirst(); entry != nullptr; entry = table.getNext(entry))
    keys += entry->getKey();
  // The entries went in as b, a, c, so the walk does not follow the order of insertion.
  EXPECT_EQ(keys, "abc");
  EXPECT_EQ(table.remove(&again), -1);  // same key, other entry
  EXPECT_EQ(table.remove(&a), 0);
  EXPECT_FALSE(table.contains(&a));
  EXPECT_EQ(table.getNumItems(), 2);
}

}  // namespace
