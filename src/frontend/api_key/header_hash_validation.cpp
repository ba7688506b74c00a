/*
 * Checks a signed request in two stages, so that most refusals come before the body is needed.
 * Begin tests the headers, the date, the access ID, the mode and the announced length, and keeps
 * what the hash needs; Finish takes the body, rebuilds the signed text and compares its digest
 * with the one sent. Finish works only after a successful Begin on the same ApiKeyCheck, and the
 * request must stay alive between the two. HeaderHashValidation and AuthenticatRequest run both
 * stages in one call, for callers that already hold the body.
 */
#include "frontend/api_key/header_hash_validation.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>

#include "frontend/api_key/auth_date_header.h"
#include "frontend/api_key/compute_sha256_base64.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_md5.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_string.h"

namespace tarvel {

namespace {

constexpr char kFunction[] = "WebServiceRequestHandler::AuthenticatRequest";

constexpr char kInvalidParameters[] = "Internal Error: Invalid parameters to HeaderHashValidation";
constexpr char kInvalidKeyDigest[] = "Internal Error: Private key hash is invalid";
constexpr char kNoAuthentication[] = "Validation failed: X_HJ_AUTHENTICATION header is missing";
constexpr char kNoDate[] = "Validation failed: missing X_HJ_DATE header";
constexpr char kDateTooDistant[] =
    "X_HJ_DATE specifies a time too distant from the server's current time";
constexpr char kAuthenticationSyntax[] =
    "Incorrect X_HJ_AUTHENTICATION syntax: expected HJWS[2] AccessID:HashValue";
constexpr char kWrongAccessId[] = "Validation failed: Incorrect Provided Access ID";
constexpr char kUnknownMode[] = "Unknown mode: server supports HJWS or HJWS2";
constexpr char kBodyNotSigned[] = "A request with a body must be signed in HJWS2 mode";
constexpr char kPostDataTooLong[] =
    "The post data is too long for HJWS2 mode. Try again using HJWS mode";
constexpr char kHashMismatch[] = "Access Forbidden: failed to authenticate hash";

// The texts come from the MPR allocator, so they have to go back through mprFree rather than
// delete or free.
struct MprFreeDeleter {
  void operator()(char* text) const { mprFree(text); }
};
using MprText = std::unique_ptr<char, MprFreeDeleter>;

// Callers keep bytes to at most kMaxSignedPostData, so the length fits an int.
MprText Md5Text(std::string_view bytes) {
  return MprText(
      maMD5binary(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())));
}

// The pointer returned belongs to the request's header variables and is not a copy; a missing
// header and one that is not a string both give null.
const char* HeaderValue(MaRequest* request, const char* name) {
  MprVar* headers = &request->getVariables()[MA_VAR_HEADERS];
  MprVar* value = mprGetProperty(headers, name, nullptr);
  return value != nullptr && value->type == MPR_TYPE_STRING ? value->string : nullptr;
}

// buf must have room for limit + 2 bytes: limit characters, one more that shows a piece is too
// long, and the terminator. An overlong piece is thus refused rather than cut to fit.
bool NextPiece(char* buf, int limit, const char*& rest, const char* delimiters) {
  if (rest == nullptr) return false;
  if (mprGetWordTok(buf, limit + 2, rest, delimiters, &rest) == nullptr) return false;
  return std::strlen(buf) <= static_cast<size_t>(limit);
}

bool WithinWindow(const hj::brx::AbsTime& date, const hj::brx::AbsTime& now,
                  int32_t windowMinutes) {
  hj::brx::AbsTime distance = now - date;
  // Taking the absolute distance accepts clocks that run ahead as well as behind: a window of 5
  // minutes allows 300 seconds either way, the limit included.
  if (distance.IsNegative()) distance = distance.Negate();
  // Widening before the multiplication keeps a large minute count from overflowing 32 bits.
  return distance <= hj::brx::AbsTime(0, static_cast<int64_t>(windowMinutes) * 60);
}

bool SameHash(const std::string& expected, const char* sent) {
  // The lengths must agree first, as CRYPTO_memcmp reads expected.size() bytes from both sides; it
  // takes the same time wherever the first difference lies.
  return std::strlen(sent) == expected.size() &&
         CRYPTO_memcmp(expected.data(), sent, expected.size()) == 0;
}

bool Refuse(std::string& reason, const char* text) {
  reason = text;
  return false;
}

}  // namespace

// Cuts "HJWS2 user1:abc=" into mode "HJWS2", ID "user1" and hash "abc="; rest carries the position
// from one piece to the next, so the order of the calls matters.
bool ApiKeyCheck::SplitAuthentication(const char* text) {
  const char* rest = text;
  return NextPiece(mode_, kMaxModeLength, rest, " ") &&
         NextPiece(accessId_, kMaxIdLength, rest, " :") &&
         NextPiece(hash_, kMaxIdLength, rest, ":\n\t");
}

bool ApiKeyCheck::Begin(MaRequest* request, const char* accessId, const char* keyDigest,
                        int32_t windowMinutes, std::string& reason, const hj::brx::AbsTime& now) {
  // Cleared first and set again only at the very end, so a Begin that fails leaves Finish
  // refusing, even on an object that passed before.
  request_ = nullptr;
  if (request == nullptr || keyDigest == nullptr || accessId == nullptr || windowMinutes < 0) {
    return Refuse(reason, kInvalidParameters);
  }
  const size_t digestLength = std::strlen(keyDigest);
  if (digestLength > kMaxKeyDigestLength) return Refuse(reason, kInvalidKeyDigest);
  const char* authentication = HeaderValue(request, "X_HJ_AUTHENTICATION");
  if (authentication == nullptr) return Refuse(reason, kNoAuthentication);
  const char* dateText = HeaderValue(request, "X_HJ_DATE");
  if (dateText == nullptr) return Refuse(reason, kNoDate);
  hj::brx::AbsTime date;
  if (!ParseAuthDateHeader(dateText, date, reason)) return false;
  if (!WithinWindow(date, now, windowMinutes)) return Refuse(reason, kDateTooDistant);

  if (!SplitAuthentication(authentication)) return Refuse(reason, kAuthenticationSyntax);
  // An empty configured ID or digest is refused with the same reason as a wrong ID. The ID is
  // compared without regard to case.
  if (*accessId == '\0' || *keyDigest == '\0' || mprStrCmpAnyCase(accessId_, accessId) != 0) {
    return Refuse(reason, kWrongAccessId);
  }
  signsBody_ = mprStrCmpAnyCase(mode_, "HJWS2") == 0;
  if (!signsBody_ && mprStrCmpAnyCase(mode_, "HJWS") != 0) return Refuse(reason, kUnknownMode);
  // The length is known before a byte of the body is read, chunked bodies too.
  const int announced = request->getContentLength();
  if (!signsBody_ && announced > 0) return Refuse(reason, kBodyNotSigned);
  // The cast turns a negative length into a huge value, so that is refused here too.
  if (signsBody_ && static_cast<size_t>(announced) > kMaxSignedPostData)
    return Refuse(reason, kPostDataTooLong);
  // The length check near the top bounds this copy; the extra byte is the terminator, which Finish
  // needs to append the digest as text.
  std::memcpy(keyDigest_, keyDigest, digestLength + 1);
  dateText_ = dateText;
  request_ = request;
  return true;
}

bool ApiKeyCheck::Begin(MaRequest* request, const ApiKeySettings& settings, std::string& reason,
                        int32_t statusCode, const hj::brx::AbsTime& now) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler, kFunction);
  request_ = nullptr;
  // A negative status refuses without a new reason; the caller's text stays untouched.
  if (statusCode < 0) return false;
  const hj::brx::NString secret(settings.secretKey);
  const hj::brx::NString accessId(settings.accessId);
  // An empty digest stands for "no secret configured", which nothing matches.
  const int secretLength = mprStrlen(secret.c_str(), static_cast<int>(kMaxSignedPostData));
  // Both branches yield memory from the MPR allocator, so one deleter fits; release hands the MD5
  // text over without freeing it.
  MprText keyDigest(secret.IsEmpty()
                        ? mprStrdup("")
                        : Md5Text(std::string_view(secret.c_str(), secretLength)).release());
  const bool passed = Begin(request, accessId.c_str(), keyDigest.get(),
                            settings.validTimestampWindowMinutes, reason, now);
  if (!passed) HJ_TRACE_DETAIL(scope, "refused: %s", reason.c_str());
  return passed;
}

bool ApiKeyCheck::Begin(MaRequest* request, const ApiKeySettings& settings, std::string& reason,
                        int32_t statusCode) {
  return Begin(request, settings, reason, statusCode, hj::brx::AbsTime::Now());
}

// Repeats the body rules of Begin on the bytes that really arrived, since Begin saw only the
// announced length.
bool ApiKeyCheck::Finish(std::string_view body, std::string& reason) const {
  if (request_ == nullptr) return Refuse(reason, kInvalidParameters);
  if (!signsBody_ && !body.empty()) return Refuse(reason, kBodyNotSigned);
  if (signsBody_ && body.size() > kMaxSignedPostData) return Refuse(reason, kPostDataTooLong);
  std::string text;
  // The client must join the same pieces in the same order with nothing between them: method,
  // original URI, date text, access ID, key digest and, for a signed body, its MD5 text. The date
  // goes in as it was sent, so "2026-1-5" is not rewritten with leading zeros.
  text.append(request_->getMethod()).append(request_->getOriginalUri()).append(dateText_);
  // The ID used is the one from the header, so a client that writes it in other case must hash its
  // own spelling.
  text.append(accessId_).append(keyDigest_);
  // An empty body adds nothing, so a request without one has the same signed text in both modes.
  if (signsBody_ && !body.empty()) text.append(Md5Text(body).get());
  bool passed = false;
  // A text over the limit is not hashed and ends as a hash mismatch.
  if (text.size() <= kMaxHashedTextLength) {
    try {
      passed = SameHash(belmix::compute::ComputeSHA256Base64(
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()),
                        hash_);
    } catch (const belmix::compute::ComputeError&) {
      return Refuse(reason, kInvalidParameters);
    }
  }
  if (!passed) {
    HJ_TRACE(Logger(), kTagRequestHandler, kFunction, "refused: %s", kHashMismatch);
    return Refuse(reason, kHashMismatch);
  }
  // Success leaves reason empty, so no text from an earlier refusal remains.
  reason.clear();
  return true;
}

bool HeaderHashValidation(MaRequest* request, std::string_view postData, const char* accessId,
                          const char* keyDigest, int32_t windowMinutes, std::string& reason,
                          const hj::brx::AbsTime& now) {
  ApiKeyCheck check;
  // The && keeps Finish from running after a refused Begin, where it would replace the specific
  // reason with the one for invalid parameters.
  return check.Begin(request, accessId, keyDigest, windowMinutes, reason, now) &&
         check.Finish(postData, reason);
}

bool HeaderHashValidation(MaRequest* request, std::string_view postData, const char* accessId,
                          const char* keyDigest, int32_t windowMinutes, std::string& reason) {
  return HeaderHashValidation(request, postData, accessId, keyDigest, windowMinutes, reason,
                              hj::brx::AbsTime::Now());
}

// Takes the plain secret from settings and lets Begin derive the digest, whereas
// HeaderHashValidation expects the digest ready made.
bool AuthenticatRequest(MaRequest* request, std::string_view postData,
                        const ApiKeySettings& settings, std::string& reason, int32_t statusCode,
                        const hj::brx::AbsTime& now) {
  ApiKeyCheck check;
  return check.Begin(request, settings, reason, statusCode, now) && check.Finish(postData, reason);
}

bool AuthenticatRequest(MaRequest* request, std::string_view postData,
                        const ApiKeySettings& settings, std::string& reason, int32_t statusCode) {
  return AuthenticatRequest(request, postData, settings, reason, statusCode,
                            hj::brx::AbsTime::Now());
}

}  // namespace tarvel
