// The API-key check of a request: the client signs the request line, the
// "X_HJ_DATE" header and its access id with the digest of the secret key, and
// sends mode, id and signature in "X_HJ_AUTHENTICATION". Thread-safe; the
// request belongs to the caller. Never traces the secret or its digest.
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

// True when the request's headers carry a valid signature at a date within
// windowMinutes of now; otherwise false with reason set. postData are the body
// bytes exactly as received; accessId the configured id and keyDigest the
// 32-digit MD5 text of the configured secret key, either empty when none is
// configured (then nothing passes).
bool HeaderHashValidation(MaRequest* request, std::string_view postData, const char* accessId,
                          const char* keyDigest, int32_t windowMinutes, std::string& reason,
                          const hj::brx::AbsTime& now);
bool HeaderHashValidation(MaRequest* request, std::string_view postData, const char* accessId,
                          const char* keyDigest, int32_t windowMinutes, std::string& reason);

// The request handler's check: false at once when statusCode is negative;
// otherwise HeaderHashValidation with the digest of the configured secret key.
bool AuthenticatRequest(MaRequest* request, std::string_view postData, const ApiKeySettings& settings,
                        std::string& reason, int32_t statusCode, const hj::brx::AbsTime& now);
bool AuthenticatRequest(MaRequest* request, std::string_view postData, const ApiKeySettings& settings,
                        std::string& reason, int32_t statusCode);

}  // namespace tarvel
