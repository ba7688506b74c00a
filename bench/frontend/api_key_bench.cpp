// The API-key check of one signed request (HJWS), and of one with a 1 MB body
// (HJWS2) beside libcrypto's MD5 over the same bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "frontend/api_key/auth_date_header.h"
#include "frontend/api_key/compute_sha256_base64.h"
#include "frontend/api_key/header_hash_validation.h"
#include "webserver/ma_for_test.h"
#include "webserver/ma_md5.h"
#include "webserver/mpr_string.h"

namespace {

// Signs a request the way the check expects, then times the check alone. SignedRequest hashes the
// request's parts into the authentication header, keeps matching settings and a parsed date, and
// Check can then be repeated on the same request. The megabyte body is also digested directly with
// libcrypto, giving a byte rate to set beside the HJWS2 one.
constexpr char kAccessId[] = "AKIDq8Jm3VbV1n0cR2wYtE5uXo7sL4hGzPaK9fD6eW0=";
constexpr char kSecret[] = "nN3b/Zx8+qTr5sKc1LmW0yHvJ2pG7aUe9dFo4iXtB6k=";
constexpr char kDate[] = "2026-12-27 10:00:00";
constexpr char kTarget[] = "/Calc/add/1/2?x=1";

// The digest comes back as allocated text that the caller frees with mprFree, so it is copied into
// a string first.
std::string Md5Text(const std::string& bytes) {
  char* digest =
      maMD5binary(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
  std::string text(digest);
  mprFree(digest);
  return text;
}

class SignedRequest {
 public:
  SignedRequest(const char* mode, const char* method, const std::string& body) : body_(body) {
    // The hash depends on this exact order: method, target, date, access id, then the MD5 text of
    // the secret rather than the secret itself. HJWS2 appends the body's MD5 text.
    std::string text = std::string(method) + kTarget + kDate + kAccessId + Md5Text(kSecret);
    if (std::string(mode) == "HJWS2") text += Md5Text(body);
    const std::string hash = belmix::compute::ComputeSHA256Base64(
        reinterpret_cast<const unsigned char*>(text.data()), text.size());
    request_ = std::make_unique<MaRequestForTest>(
        host_.get(), method, kTarget,
        std::vector<std::pair<std::string, std::string>>{
            {"X-HJ-Authentication", std::string(mode) + " " + kAccessId + ":" + hash},
            {"X-HJ-Date", kDate}},
        body);
    settings_.accessId = hj::brx::WString(kAccessId);
    settings_.secretKey = hj::brx::WString(kSecret);
    std::string reason;
    // Takes the current time from the signed date itself, so the result does not depend on the
    // clock of the machine running the benchmark.
    tarvel::ParseAuthDateHeader(kDate, now_, reason);
  }

  bool Check() {
    std::string reason;
    return tarvel::AuthenticatRequest(request_->request(), body_, settings_, reason, 0, now_);
  }

 private:
  // Must stay above request_: the request is built on this host and has to be destroyed before it.
  std::unique_ptr<MaHost> host_ = MakeHostForTest();
  std::unique_ptr<MaRequestForTest> request_;
  std::string body_;
  tarvel::ApiKeySettings settings_;
  hj::brx::AbsTime now_;
};

std::string MegabyteBody() {
  std::string body(1 << 20, '\0');
  // The shift varies the pattern between blocks: i * 131 alone repeats its low byte every 256
  // bytes, but byte 0 is 0 and byte 512 is 1.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + (i >> 9));
  return body;
}

void BM_CheckHjws(benchmark::State& state) {
  SignedRequest request("HJWS", "GET", "");
  // Tested once before timing, since the loop discards the result and a refusal could end early
  // and look fast.
  if (!request.Check()) state.SkipWithError("the signed request was refused");
  for (auto _ : state) benchmark::DoNotOptimize(request.Check());
}
BENCHMARK(BM_CheckHjws);

void BM_CheckHjws2Megabyte(benchmark::State& state) {
  SignedRequest request("HJWS2", "POST", MegabyteBody());
  if (!request.Check()) state.SkipWithError("the signed request was refused");
  for (auto _ : state) benchmark::DoNotOptimize(request.Check());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_CheckHjws2Megabyte)->Unit(benchmark::kMicrosecond);

void BM_LibcryptoMd5Megabyte(benchmark::State& state) {
  const std::string body = MegabyteBody();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(body.data(), body.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_LibcryptoMd5Megabyte)->Unit(benchmark::kMicrosecond);

}  // namespace
