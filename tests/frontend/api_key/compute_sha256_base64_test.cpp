/*
 * Checks the two digests that request signing is built from against published vectors: SHA-256 in
 * Base64 and the web server's MD5 in lower-case hex. Small helpers turn a string into bytes and a
 * length, and tables hold the inputs with their expected texts. The SHA-256 function must also
 * throw on missing data, whereas the MD5 one has to accept an empty input.
 */
#include "frontend/api_key/compute_sha256_base64.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "webserver/ma_md5.h"
#include "webserver/mpr_string.h"

namespace belmix::compute {
namespace {

std::string Digest(const std::string& text) {
  return ComputeSHA256Base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The returned text belongs to the caller and must go back through mprFree. The string is copied
// from it before the pointer's destructor frees it.
std::string Md5Text(const std::string& text) {
  std::unique_ptr<char, void (*)(void*)> digest(
      maMD5binary(reinterpret_cast<const uchar*>(text.data()), static_cast<int>(text.size())),
      mprFree);
  return digest.get();
}

struct KnownAnswer {
  const char* name;
  // A std::string rather than a literal, so that a row can build its million characters.
  std::string input;
  const char* expected;
};

// FIPS 180-2 appendix B vectors, written in Base64: the 32-byte digest always
// ends in a 2-byte group, so 43 characters and one "=".
TEST(ComputeSHA256Base64Test, MatchesTheFipsVectors) {
  // The inputs exercise the padding. "abc" fits one 64-byte block; the 56 characters, one marker
  // byte and 8 length bytes make 65 and spill into a second. A million bytes fill exactly 15625
  // blocks, so the padding takes a block of its own.
  const KnownAnswer rows[] = {
      {"one block", "abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {"a million a", std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="},
  };
  for (const KnownAnswer& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Digest(row.input), row.expected);
  }
}

// Each pair breaks one condition alone: a null pointer with a length of 3, then a good pointer
// with a length of 0.
TEST(ComputeSHA256Base64Test, RefusesNoData) {
  const unsigned char byte = 'x';
  for (const auto& [bytes, length] :
       {std::pair<const unsigned char*, size_t>{nullptr, 3}, {&byte, 0}}) {
    try {
      ComputeSHA256Base64(bytes, length);
      // Without this line a call that returned normally would let the test pass.
      ADD_FAILURE() << "no ComputeError";
    } catch (const ComputeError& error) {
      EXPECT_STREQ(error.what(), "ComputeError: Invalid parameter, pData must contain some data");
    }
  }
}

// The key digest and the post-data digest of the check: RFC 1321 appendix A.5.
TEST(ComputeSHA256Base64Test, WebServerMd5MatchesTheRfcVectors) {
  // The eighty digits exceed one 64-byte block, so this row also covers carrying state from block
  // to block.
  const KnownAnswer rows[] = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"eighty digits",
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const KnownAnswer& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Md5Text(row.input), row.expected);
  }
}

}  // namespace
}  // namespace belmix::compute
