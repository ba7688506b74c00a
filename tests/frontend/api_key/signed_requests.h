// The sample requests signed by the openssl command line (sign_requests.sh), read
// from the file the build generates, and the request fixture of the API-key tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service_management/api_key_settings.h"
#include "hj/brx/abs_time.h"
#include "webserver/ma_for_test.h"

namespace tarvel::test {

struct SignedRequest {
  std::string name;
  std::string mode;
  std::string method;
  std::string target;
  std::string date;
  std::string configuredId;
  std::string sentId;
  std::string secret;
  std::string body;
  std::string hash;

  std::string AuthenticationHeader() const { return mode + " " + sentId + ":" + hash; }
  ApiKeySettings Settings(int32_t windowMinutes = 15) const;
  // The request's date as the system's time; the tests' clock starts there.
  hj::brx::AbsTime Date() const;
};

std::vector<SignedRequest> LoadSignedRequests();
SignedRequest SignedRequestNamed(const std::string& name);

// Builds the request and runs the check at the given time.
class SignedRequestChecker {
 public:
  bool Check(const SignedRequest& signedRequest,
             const std::vector<std::pair<std::string, std::string>>& fields,
             const ApiKeySettings& settings, const hj::brx::AbsTime& now, std::string& reason);
  // With the two headers the signed request names.
  bool Check(const SignedRequest& signedRequest, const ApiKeySettings& settings,
             const hj::brx::AbsTime& now, std::string& reason);

 private:
  std::unique_ptr<MaHost> host_ = MakeHostForTest();
};

}  // namespace tarvel::test
