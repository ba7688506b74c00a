// Any "X_HJ_AUTHENTICATION" and "X_HJ_DATE" texts against the API-key check. The
// first byte chooses each piece: the valid one (built here with libcrypto and
// the C library's calendar, apart from the check's own code) or fuzzed text.
// The check must accept exactly when this independent reckoning says so.
#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "frontend/api_key/header_hash_validation.h"
#include "webserver/ma_for_test.h"

namespace {

constexpr char kAccessId[] = "AKIDq8Jm3VbV1n0cR2wYtE5uXo7sL4hGzPaK9fD6eW0=";
constexpr char kSecret[] = "nN3b/Zx8+qTr5sKc1LmW0yHvJ2pG7aUe9dFo4iXtB6k=";
constexpr char kMethod[] = "POST";
constexpr char kTarget[] = "/Calc/echo?x=1";
constexpr time_t kNow = 1798365600;  // 2026-12-27 10:00:00 UTC
constexpr int kWindowMinutes = 15;
constexpr int64_t kSeconds1904To1970 = 2082844800;

std::string Hex(const unsigned char* bytes, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) text += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
  return text;
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return Hex(digest, length);
}

std::string Sha256Base64(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[64];
  const int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(written));
}

// The date by the C library's calendar: the form (fields of one digit up to
// their width, leading zeros optional), fields that survive a round trip
// through timegm and gmtime_r, and within the window of kNow.
bool DateAccepted(const std::string& date) {
  static const std::regex form(
      "([0-9]{1,4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})Z?");
  std::smatch parts;
  if (!std::regex_match(date, parts, form)) return false;
  std::tm fields{};
  fields.tm_year = std::atoi(parts[1].str().c_str()) - 1900;
  fields.tm_mon = std::atoi(parts[2].str().c_str()) - 1;
  fields.tm_mday = std::atoi(parts[3].str().c_str());
  fields.tm_hour = std::atoi(parts[4].str().c_str());
  fields.tm_min = std::atoi(parts[5].str().c_str());
  fields.tm_sec = std::atoi(parts[6].str().c_str());
  const std::tm wanted = fields;
  const time_t when = timegm(&fields);
  std::tm back{};
  if (gmtime_r(&when, &back) == nullptr) return false;
  if (back.tm_year != wanted.tm_year || back.tm_mon != wanted.tm_mon ||
      back.tm_mday != wanted.tm_mday || back.tm_hour != wanted.tm_hour ||
      back.tm_min != wanted.tm_min || back.tm_sec != wanted.tm_sec) {
    return false;
  }
  const int64_t distance = static_cast<int64_t>(when) - kNow;
  return distance <= kWindowMinutes * 60 && distance >= -kWindowMinutes * 60;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The next word of text from pos, after any leading delimiters; pos moves past
// the one delimiter that ends it, or to npos at the end of the text.
bool NextWord(const std::string& text, size_t& pos, const char* delimiters, std::string& word) {
  if (pos == std::string::npos) return false;
  const size_t start = text.find_first_not_of(delimiters, pos);
  if (start == std::string::npos) return false;
  const size_t end = text.find_first_of(delimiters, start);
  word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  pos = end == std::string::npos ? std::string::npos : end + 1;
  return true;
}

bool Expected(const std::string& header, const std::string& date, const std::string& body) {
  std::string mode, id, hash;
  size_t pos = 0;
  if (!NextWord(header, pos, " ", mode) || !NextWord(header, pos, " :", id) ||
      !NextWord(header, pos, ":\n\t", hash)) {
    return false;
  }
  if (mode.size() > 5 || id.size() > 86 || hash.size() > 86) return false;
  const bool signsBody = SameIgnoringAsciiCase(mode, "HJWS2");
  if (!signsBody && !SameIgnoringAsciiCase(mode, "HJWS")) return false;
  if (!signsBody && !body.empty()) return false;  // HJWS covers no body, so allows none
  if (!SameIgnoringAsciiCase(id, kAccessId) || !DateAccepted(date)) return false;
  std::string text = std::string(kMethod) + kTarget + date + id + Md5Hex(kSecret);
  if (signsBody && !body.empty()) text += Md5Hex(body);
  return text.size() <= tarvel::kMaxHashedTextLength && hash == Sha256Base64(text);
}

// The fuzzed texts, cut at NUL bytes: the web server's headers cannot hold one.
std::vector<std::string> Pieces(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(data[i]));
    }
  }
  pieces.resize(5);
  return pieces;
}

std::string FormatDate(int64_t offsetSeconds, bool zulu) {
  const time_t when = kNow + offsetSeconds;
  std::tm fields{};
  gmtime_r(&when, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return std::string(text) + (zulu ? "Z" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const std::vector<std::string> fuzzed = Pieces(data + 2, size - 2);
  const std::string body = fuzzed[4];
  const bool rawHeader = (choice & 0x80) != 0;  // fuzzed[0] is the whole authentication header
  const std::string mode = (choice & 3) == 0   ? "HJWS"
                           : (choice & 3) == 1 ? "hjws2"
                           : (choice & 3) == 2 ? "HJWS2"
                                               : fuzzed[0];
  const std::string id =
      (choice & 4) ? fuzzed[1]
                   : ((choice & 8) ? std::string("akidq8jm3vbv1n0cr2wyte5uxo7sl4hgzpak9fd6ew0=")
                                   : std::string(kAccessId));
  const std::string date =
      (choice & 16) ? fuzzed[3] : FormatDate(static_cast<int8_t>(data[1]) * 8, data[1] & 1);

  // The header signed as these pieces say; the reckoning reads it back.
  std::string text = std::string(kMethod) + kTarget + date + id + Md5Hex(kSecret);
  if (SameIgnoringAsciiCase(mode, "HJWS2") && !body.empty()) text += Md5Hex(body);
  const std::string hash = (choice & 32) ? fuzzed[2] : Sha256Base64(text);
  const std::string header = rawHeader ? fuzzed[0] : mode + " " + id + ":" + hash;
  const bool expected = Expected(header, date, body);

  static std::unique_ptr<MaHost> host = MakeHostForTest();
  MaRequestForTest request(host.get(), kMethod, kTarget,
                           {{"X-HJ-Authentication", header}, {"X-HJ-Date", date}}, body);
  tarvel::ApiKeySettings settings;
  settings.accessId = hj::brx::WString(kAccessId);
  settings.secretKey = hj::brx::WString(kSecret);
  settings.validTimestampWindowMinutes = kWindowMinutes;
  std::string reason;
  const hj::brx::AbsTime now(0, static_cast<int64_t>(kNow) + kSeconds1904To1970);
  const bool accepted =
      tarvel::AuthenticatRequest(request.request(), body, settings, reason, 0, now);
  if (accepted != expected) {
    std::fprintf(stderr, "check %s but independent reckoning %s: [%s] [%s] (%s)\n",
                 accepted ? "accepted" : "refused", expected ? "accepts" : "refuses",
                 header.c_str(), date.c_str(), reason.c_str());
    std::abort();
  }
  return 0;
}
