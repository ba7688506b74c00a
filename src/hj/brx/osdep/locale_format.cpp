/*
 * Turns a Windows picture into a strftime format by cutting it into runs of one repeated character
 * and looking each run up by letter and length. The date and time getters fetch a picture from the
 * user's registry key, or take the US English one, and convert it; the decimal separator takes the
 * same path without conversion.
 */
#include "hj/brx/osdep/locale_format.h"

#include <optional>

#include "hj/brx/osdep/registry.h"

namespace hj::brx::osdep {

namespace {

// A setting of the user's locale, under the key Windows keeps it in, with the
// value a US-English installation has.
struct LocaleSetting {
  const wchar_t* valueName;
  const wchar_t* usEnglish;
};

constexpr LocaleSetting kShortDate{L"sShortDate", L"M/d/yyyy"};
constexpr LocaleSetting kTimeFormat{L"sTimeFormat", L"h:mm:ss tt"};
constexpr LocaleSetting kDecimal{L"sDecimal", L"."};

WString UserLocaleValue(const LocaleSetting& setting) {
  std::optional<WString> stored = TryReadRegString(
      RegKey::kCurrentUser, WString(L"Control Panel\\International"), WString(setting.valueName));
  // A stored empty string counts as set; the US text stands in when nothing could be read.
  return stored ? *stored : WString(setting.usEnglish);
}

// The conversion of a run of one picture letter, by run length (1 to 4); null
// where a run of that length gives nothing.
struct PictureRow {
  wchar_t letter;
  const wchar_t* byRun[4];
};

// Case matters here: 'm' is minutes and 'M' months, 'h' the 12-hour and 'H' the 24-hour clock.
constexpr PictureRow kPictureRows[] = {
    {L'h', {L"%#I", L"%I", nullptr, nullptr}}, {L'H', {L"%#H", L"%H", nullptr, nullptr}},
    {L'm', {L"%#M", L"%M", nullptr, nullptr}}, {L's', {L"%#S", L"%S", nullptr, nullptr}},
    {L't', {L"%p", L"%p", nullptr, nullptr}},  {L'd', {L"%#d", L"%d", L"%a", L"%A"}},
    {L'M', {L"%#m", L"%m", L"%b", L"%B"}},     {L'y', {L"%#y", L"%y", nullptr, L"%Y"}},
};

const PictureRow* FindPictureRow(wchar_t letter) {
  for (const PictureRow& row : kPictureRows) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

}  // namespace

// For "d 'of' MMMM" the pieces are "%#d", a space, "of", a space and "%B", so the result is "%#d
// of %B".
WString ConvertLocaleFormat(const WString& picture) {
  WString result;
  const uint32_t length = picture.Length();
  uint32_t i = 0;
  while (i < length) {
    const wchar_t c = picture[i];
    if (c == L'\'') {
      const uint32_t close = picture.Find(L'\'', i + 1);
      // Without a closing quote the rest of the picture is taken as literal text.
      result.Append(picture, i + 1, close == WString::npos ? WString::npos : close - i - 1);
      if (close == WString::npos) break;
      i = close + 1;
      continue;
    }
    uint32_t run = 1;
    while (i + run < length && picture[i + run] == c) ++run;
    if (const PictureRow* row = FindPictureRow(c)) {
      // The length is tested first because byRun has just four entries.
      if (run <= 4 && row->byRun[run - 1] != nullptr) result.Append(row->byRun[run - 1]);
    } else if (c == L'%') {
      result.Append(2 * run, L'%');
    } else if (c != L'g') {
      result.Append(run, c);
    }
    i += run;
  }
  return result;
}

WString GetSystemDateFormat() { return ConvertLocaleFormat(UserLocaleValue(kShortDate)); }

WString GetSystemTimeFormat() { return ConvertLocaleFormat(UserLocaleValue(kTimeFormat)); }

WString GetDecimalSeparator() { return UserLocaleValue(kDecimal); }

}  // namespace hj::brx::osdep
