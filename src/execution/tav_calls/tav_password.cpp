/*
 * Reads the Tav password from the host program's INI file and checks its form. FromHostSettings
 * hands the raw text to Set, and Set alone decides whether it is kept, so text of the wrong form
 * never stays in a TavPassword.
 */
#include "execution/tav_calls/tav_password.h"

#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/osdep/private_profile.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

constexpr uint32_t kPasswordLength = 4;

bool IsWellFormed(const hj::brx::NString& text) {
  if (text.Length() != kPasswordLength) return false;
  for (char ch : text) {
    if (ch < 'a' || ch > 'z') return false;
  }
  return true;
}

}  // namespace

bool TavPassword::Set(const hj::brx::NString& text) {
  if (!text.IsEmpty() && !IsWellFormed(text)) {
    text_ = hj::brx::NString();
    return false;
  }
  text_ = text;
  return true;
}

TavPassword TavPassword::FromHostSettings() {
  TavPassword password;
  try {
    const hj::brx::NString iniFile(hj::brx::osdep::GetExeDirectory() +
                                   hj::brx::osdep::GetExeBaseName() + L".ini");
    // Room for more than 4 letters on purpose of the length test: a setting such as "abcde"
    // arrives with all 5 and is refused, where a 5-byte buffer would cut it to a well-formed
    // "abcd".
    char buffer[16] = {};
    hj::brx::osdep::GetPrivateProfileStringA("Korlan", "TavPassword", "", buffer, sizeof buffer,
                                             iniFile.c_str());
    if (!password.Set(hj::brx::NString(buffer))) {
      // The value itself stays out of the trace.
      hj::traceengine::TraceError(Logger(), "TavPassword::FromHostSettings",
                                  "TavPassword refused: it must be 4 lower-case letters");
    }
  } catch (...) {
    hj::traceengine::TraceError(Logger(), "TavPassword::FromHostSettings",
                                "Host program path unknown; no TavPassword");
  }
  return password;
}

}  // namespace tarvel
