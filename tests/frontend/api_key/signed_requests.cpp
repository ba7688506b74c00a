/*
 * Turns the generated file of signed samples into SignedRequest rows and runs the API-key check on
 * them. Each line is split at tabs and its body decoded from hex; a bad file, line, date or sample
 * name throws, so broken test data can't pass for a refusal. The checker then builds a request
 * from a row and calls the check with a clock that the test supplies.
 */
#include "frontend/api_key/signed_requests.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frontend/api_key/auth_date_header.h"
#include "frontend/api_key/header_hash_validation.h"

namespace tarvel::test {

namespace {

// Takes two digits at a time, so "00ff" gives the bytes 0x00 and 0xff, and an empty cell gives an
// empty body. A last digit without a partner is dropped; stoi throws when a pair doesn't start
// with a hex digit.
std::string BytesOfHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  std::string cell;
  while (std::getline(stream, cell, '\t')) cells.push_back(cell);
  // getline yields no cell after a final tab: "a\tb\t" gives two. The empty third is added here,
  // so the column count stays right.
  if (!line.empty() && line.back() == '\t') cells.emplace_back();
  return cells;
}

}  // namespace

ApiKeySettings SignedRequest::Settings(int32_t windowMinutes) const {
  ApiKeySettings settings;
  settings.accessId = hj::brx::WString(configuredId.c_str());
  settings.secretKey = hj::brx::WString(secret.c_str());
  settings.validTimestampWindowMinutes = windowMinutes;
  return settings;
}

// Throws instead of returning a default time, which would surface later as a confusing window
// refusal.
hj::brx::AbsTime SignedRequest::Date() const {
  hj::brx::AbsTime time;
  std::string reason;
  if (!ParseAuthDateHeader(date.c_str(), time, reason))
    throw std::runtime_error("bad sample date " + date);
  return time;
}

std::vector<SignedRequest> LoadSignedRequests() {
  std::ifstream file(SIGNED_REQUESTS_FILE);
  if (!file) throw std::runtime_error("cannot read " SIGNED_REQUESTS_FILE);
  std::vector<SignedRequest> rows;
  std::string line;
  while (std::getline(file, line)) {
    const std::vector<std::string> c = SplitTabs(line);
    if (c.size() != 10) throw std::runtime_error("malformed signed request: " + line);
    // The cells follow the order of the struct's fields, so a new field or column has to change
    // both together, and the count of 10 as well.
    rows.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], BytesOfHex(c[8]), c[9]});
  }
  return rows;
}

// Reads the file again on each call and returns a copy, which a test may alter freely. The first
// row with the name wins.
SignedRequest SignedRequestNamed(const std::string& name) {
  for (const SignedRequest& row : LoadSignedRequests()) {
    if (row.name == name) return row;
  }
  throw std::runtime_error("no signed request " + name);
}

bool SignedRequestChecker::Check(const SignedRequest& signedRequest,
                                 const std::vector<std::pair<std::string, std::string>>& fields,
                                 const ApiKeySettings& settings, const hj::brx::AbsTime& now,
                                 std::string& reason) {
  // The host outlives the request and is shared by all checks of one checker; the request is new
  // each time.
  MaRequestForTest request(host_.get(), signedRequest.method, signedRequest.target, fields,
                           signedRequest.body);
  // The body is passed beside the request because the check takes its bytes as an argument. The 0
  // means no earlier error.
  return AuthenticatRequest(request.request(), signedRequest.body, settings, reason, 0, now);
}

bool SignedRequestChecker::Check(const SignedRequest& signedRequest, const ApiKeySettings& settings,
                                 const hj::brx::AbsTime& now, std::string& reason) {
  return Check(signedRequest,
               {{"X-HJ-Authentication", signedRequest.AuthenticationHeader()},
                {"X-HJ-Date", signedRequest.date}},
               settings, now, reason);
}

}  // namespace tarvel::test
