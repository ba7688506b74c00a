/*
 * Pins down the string helpers, the MD5 digest and URL decoding, mostly at the edges of buffers
 * and input. Words are split in two ways: mprStrTok works through the caller's own text and
 * resumes from a saved pointer, while mprGetWordTok copies each word into a buffer of a given
 * size. Formatting likewise goes either into the caller's array or into memory that the caller
 * gives back with mprFree.
 */
#include "webserver/mpr_string.h"

#include <gtest/gtest.h>

#include <string>

#include "webserver/ma_md5.h"
#include "webserver/ma_url.h"

namespace {

TEST(MprStringTest, StrTokStepsOverDelimitersAfterTheToken) {
  char text[] = "multipart/form-data; boundary=xyz";
  char* rest = nullptr;
  EXPECT_STREQ(mprStrTok(text, "; \r\n", &rest), "multipart/form-data");
  // Both the semicolon and the blank after it are skipped, so the rest starts at the next token. A
  // null text in the calls below means to go on from there.
  EXPECT_STREQ(rest, "boundary=xyz");
  EXPECT_STREQ(mprStrTok(nullptr, "; \r\n", &rest), "boundary=xyz");
  EXPECT_EQ(mprStrTok(nullptr, "; \r\n", &rest), nullptr);
}

TEST(MprStringTest, GetWordTokSplitsAndCuts) {
  struct Row {
    const char* name;
    const char* text;
    const char* delim;
    int size;
    const char* word;  // null: none
    const char* rest;  // null: the word ended the text
  };
  // The size includes the terminating null: 6 bytes hold HJWS2, and the cut letters XYZ are
  // dropped instead of turning up in the rest. Delimiters ahead of a word are skipped. An empty
  // rest, unlike a null one, means that a delimiter still followed the word.
  const Row rows[] = {
      {"mode", "HJWS id:hash", " ", 6, "HJWS", "id:hash"},
      {"id", "id:hash", " :", 87, "id", "hash"},
      {"last word", "hash", ":\n\t", 87, "hash", nullptr},
      {"cut to the buffer", "HJWS2XYZ rest", " ", 6, "HJWS2", "rest"},
      {"leading delimiters", "--2024-", "-", 5, "2024", ""},
      {"empty", "", "-", 5, nullptr, nullptr},
      {"only delimiters", "---", "-", 5, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char buffer[100] = "unchanged";
    const char* rest = "unset";
    const char* word = mprGetWordTok(buffer, row.size, row.text, row.delim, &rest);
    if (row.word == nullptr) {
      EXPECT_EQ(word, nullptr);
      continue;
    }
    ASSERT_NE(word, nullptr);
    EXPECT_STREQ(word, row.word);
    if (row.rest == nullptr) {
      EXPECT_EQ(rest, nullptr);
    } else {
      EXPECT_STREQ(rest, row.rest);
    }
  }
}

TEST(MprStringTest, TrimCompareAndFormat) {
  char text[] = "\r\n value \r\n";
  EXPECT_STREQ(mprStrTrim(text, "\r\n "), "value");
  char blank[] = "   ";
  // Text made up only of trimmed characters becomes empty, not null.
  EXPECT_STREQ(mprStrTrim(blank, " "), "");
  EXPECT_EQ(mprStrCmpAnyCase("Content-Type", "content-TYPE"), 0);
  EXPECT_LT(mprStrCmpAnyCase("abc", "abd"), 0);
  // The first nine characters, up to the equals sign, agree without regard to case; the tenth is x
  // against y.
  EXPECT_EQ(mprStrCmpAnyCaseCount("boundary=x", "BOUNDARY=y", 9), 0);
  EXPECT_NE(mprStrCmpAnyCaseCount("boundary=x", "BOUNDARY=y", 10), 0);
  EXPECT_EQ(mprStrlen("hello", 3), 3);
  EXPECT_EQ(mprStrlen("hi", 100), 2);
  char small[6];
  // Five characters and the null fill the array, so "abc-12345" is cut to "abc-1". The answer is
  // the number of characters stored, not the 9 that snprintf would report.
  EXPECT_EQ(mprSprintf(small, sizeof small, "%s-%d", "abc", 12345), 5);
  EXPECT_STREQ(small, "abc-1");
  char* made = nullptr;
  // The maximum of 4 counts the null too, which leaves room for three digits.
  EXPECT_EQ(mprAllocSprintf(&made, 4, "%d", 123456), 3);
  EXPECT_STREQ(made, "123");
  mprFree(made);
}

TEST(MprStringTest, Md5MatchesTheReferenceVectors) {
  struct Row {
    std::string text;
    const char* digest;
  };
  // These are the test vectors of RFC 1321. The 62-byte text leaves no room for the length in its
  // 64-byte block, and the 80-byte text fills more than one block, so padding and block changes
  // are both covered.
  const Row rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    char* digest = maMD5binary(reinterpret_cast<const uchar*>(row.text.data()),
                               static_cast<int>(row.text.size()));
    EXPECT_STREQ(digest, row.digest);
    mprFree(digest);
  }
  EXPECT_EQ(maMD5binary(nullptr, -1), nullptr);
}

TEST(MprStringTest, UrlDecodeKeepsPlusInPathsOnly) {
  char out[64];
  // The fourth argument keeps a plus sign as it is; with false it becomes a blank. %e9 turns into
  // the single byte 0xe9, with no check that the result is UTF-8.
  EXPECT_STREQ(maUrlDecode(out, sizeof out, "a%20b+c%e9", true, false), "a b+c\xe9");
  EXPECT_STREQ(maUrlDecode(out, sizeof out, "a+b", false, false), "a b");
  // Incomplete or non-hexadecimal escapes are copied unchanged.
  EXPECT_STREQ(maUrlDecode(out, sizeof out, "100%zz%4", true, false), "100%zz%4");
  EXPECT_STREQ(maUrlDecode(out, 4, "abcdef", true, false), "abc");
}

}  // namespace
