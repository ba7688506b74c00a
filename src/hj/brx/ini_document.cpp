/*
 * Turns the lines of an INI file into sections and items that can be looked up by folded name.
 * AddLine drops what it cannot use, switches the current section on a header and puts items into
 * that section; once the last line is in, MergeLineItems joins numbered lines into single items.
 * Sections and items live in vectors in file order, with a map from folded name to position beside
 * each, so the two must change together.
 */
#include "hj/brx/ini_document.h"

#include <cctype>
#include <cstdint>

#include "hj/brx/char_compare.h"

namespace hj::brx::ini {
namespace {

// isspace is undefined for negative values other than EOF, so a byte above 127 must be made
// unsigned first.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string_view TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

constexpr std::string_view kLineMark = " Line";

// The number of a line item ("Base LineN", N decimal and fitting 32 signed
// bits), or -1 when the name is no line item.
int64_t LineItemNumber(std::string_view name) {
  // The mark is matched with its exact case and at its first place: "Path Line2" gives 2, "Path
  // line2" gives -1.
  const size_t mark = name.find(kLineMark);
  if (mark == std::string_view::npos) return -1;
  const std::string_view digits = name.substr(mark + kLineMark.size());
  if (digits.empty()) return -1;
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
    if (number > INT32_MAX) return -1;
  }
  return number;
}

// The size check keeps a lone quote from counting as both ends.
bool IsQuoted(std::string_view value) {
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

}  // namespace

std::string FoldName(std::string_view name) { return FoldText(Trim(name)); }

bool EqualsLikeName(std::string_view text, std::string_view word) {
  return EqualsNoCase(Trim(text), Trim(word));
}

const IniItem* IniSection::Find(std::string_view name) const {
  const auto found = index_.find(FoldName(name));
  return found == index_.end() ? nullptr : &items_[found->second];
}

void IniSection::Put(std::string_view name, std::string_view value) {
  std::string key = FoldName(name);
  const auto found = index_.find(key);
  if (found != index_.end()) {
    items_[found->second].value.assign(value);
    return;
  }
  if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
  items_.push_back(IniItem{std::string(name), std::string(value)});
  try {
    index_.emplace(std::move(key), items_.size() - 1);
  } catch (...) {
    // Removes the item again, as one without an index entry could not be found.
    items_.pop_back();
    throw;
  }
}

void IniSection::MergeLineItems() {
  std::vector<IniItem> merged;
  merged.reserve(items_.size());  // the only allocation that may fail before items move
  for (size_t i = 0; i < items_.size();) {
    IniItem& first = items_[i++];
    if (LineItemNumber(first.name) != 1) {
      merged.push_back(std::move(first));
      continue;
    }
    first.name.resize(first.name.find(kLineMark));
    // Base names are not compared and gaps are accepted: "A Line1"=x, "A Line2"=y, "A Line7"=z
    // become "A"=xyz.
    while (i < items_.size()) {
      const int64_t number = LineItemNumber(items_[i].name);
      if (number < 0 || number == 1) break;
      first.value += items_[i++].value;
    }
    merged.push_back(std::move(first));
  }
  items_.swap(merged);
  RebuildIndex();
}

void IniSection::RebuildIndex() {
  std::unordered_map<std::string, size_t> index;
  // emplace keeps the first of equal names, so an "A" that stood before a merged "A" stays the one
  // found.
  for (size_t i = 0; i < items_.size(); ++i) index.emplace(FoldName(items_[i].name), i);
  index_.swap(index);
}

void IniDocument::Clear() {
  sections_.clear();
  index_.clear();
  // A position into the emptied vector would be void; items are ignored until a header opens a
  // section.
  current_ = kNoSection;
}

void IniDocument::AddLine(std::string_view line) {
  line = TrimLeft(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return;
    const std::string_view name = Trim(line.substr(1, close - 1));
    // A header with a blank name leaves the current section open.
    if (!name.empty()) OpenSection(name);
    return;
  }
  const size_t separator = line.find('=');
  if (separator == std::string_view::npos) return;
  const std::string_view name = TrimRight(line.substr(0, separator));
  const std::string_view value = Trim(line.substr(separator + 1));
  // "a=" is dropped and cannot blank an earlier a, while a new a="" passes here and is stored
  // empty by Put.
  if (name.empty() || value.empty() || current_ == kNoSection) return;
  sections_[current_].Put(name, value);
}

void IniDocument::OpenSection(std::string_view name) {
  std::string key = FoldName(name);
  const auto found = index_.find(key);
  if (found != index_.end()) {
    current_ = found->second;
    return;
  }
  sections_.emplace_back();
  try {
    index_.emplace(std::move(key), sections_.size() - 1);
  } catch (...) {
    sections_.pop_back();
    throw;
  }
  // Set last, so a failed insertion leaves the earlier section current.
  current_ = sections_.size() - 1;
}

void IniDocument::MergeLineItems() {
  for (IniSection& section : sections_) section.MergeLineItems();
}

const IniSection* IniDocument::FindSection(std::string_view name) const {
  const auto found = index_.find(FoldName(name));
  return found == index_.end() ? nullptr : &sections_[found->second];
}

const IniItem* IniDocument::FindItem(std::string_view section, std::string_view item) const {
  const IniSection* owner = FindSection(section);
  return owner == nullptr ? nullptr : owner->Find(item);
}

}  // namespace hj::brx::ini
