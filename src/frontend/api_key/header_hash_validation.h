// The API-key check of a request: the client signs the request line, the
// "X_HJ_DATE" header and its access id with the digest of the secret key (mode
// "HJWS2": and the body's digest), and sends mode, id and signature in
// "X_HJ_AUTHENTICATION". A request signed in mode "HJWS" carries no body.
// Thread-safe; the request belongs to the caller. Never traces the secret or
// its digest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "service_management/api_key_settings.h"
#include "hj/brx/abs_time.h"

class MaRequest;

namespace tarvel {

// The longest text that is hashed; a request whose text would be longer is
// refused (never hashed in part).
inline constexpr size_t kMaxHashedTextLength = 16536;
// The most post data that mode "HJWS2" signs.
inline constexpr size_t kMaxSignedPostData = 1048576;

// The check in two steps, so that a request is refused before its body is
// read whenever the headers alone decide: Begin checks everything but the
// signature (headers present, date, syntax, id, mode, and for "HJWS" that no
// body is announced, for "HJWS2" that it is not too long); Finish checks the
// signature over the body's bytes as received. One request, one thread.
class ApiKeyCheck {
 public:
  // With the configured credentials: false at once when statusCode is
  // negative; otherwise false with reason set when the headers refuse.
  bool Begin(MaRequest* request, const ApiKeySettings& settings, std::string& reason,
             int32_t statusCode, const hj::brx::AbsTime& now);
  bool Begin(MaRequest* request, const ApiKeySettings& settings, std::string& reason,
             int32_t statusCode);
  // accessId: the configured id; keyDigest: the 32-digit MD5 text of the
  // configured secret key; either empty when none is configured (then nothing
  // passes).
  bool Begin(MaRequest* request, const char* accessId, const char* keyDigest, int32_t windowMinutes,
             std::string& reason, const hj::brx::AbsTime& now);
  // Whether the signature covers the body ("HJWS2"): then Finish needs all of it.
  bool signsBody() const { return signsBody_; }
  // After a Begin that passed: true when the signature matches; body are the
  // bytes of the body exactly as received, multipart too.
  bool Finish(std::string_view body, std::string& reason) const;

 private:
  static constexpr int kMaxModeLength = 5;
  static constexpr int kMaxIdLength = 86;  // the access id and the hash alike
  static constexpr size_t kMaxKeyDigestLength = 33;

  bool SplitAuthentication(const char* text);

  MaRequest* request_ = nullptr;
  const char* dateText_ = nullptr;  // the request's own header text
  char keyDigest_[kMaxKeyDigestLength + 1] = {};
  // The pieces of "X_HJ_AUTHENTICATION"; one longer than its limit makes the
  // header malformed: it is never cut to fit.
  char mode_[kMaxModeLength + 2] = {};
  char accessId_[kMaxIdLength + 2] = {};
  char hash_[kMaxIdLength + 2] = {};
  bool signsBody_ = false;
};

// Both steps at once; postData are the body bytes exactly as received.
bool HeaderHashValidation(MaRequest* request, std::string_view postData, const char* accessId,
                          const char* keyDigest, int32_t windowMinutes, std::string& reason,
                          const hj::brx::AbsTime& now);
bool HeaderHashValidation(MaRequest* request, std::string_view postData, const char* accessId,
                          const char* keyDigest, int32_t windowMinutes, std::string& reason);

// Both steps with the digest of the configured secret key: false at once when
// statusCode is negative.
bool AuthenticatRequest(MaRequest* request, std::string_view postData,
                        const ApiKeySettings& settings, std::string& reason, int32_t statusCode,
                        const hj::brx::AbsTime& now);
bool AuthenticatRequest(MaRequest* request, std::string_view postData,
                        const ApiKeySettings& settings, std::string& reason, int32_t statusCode);

}  // namespace tarvel
