// The content of one INI file as the reader holds it: sections in file order,
// each with its items in file order, and the rules that turn lines into them.
// Internal to the INI reader; one thread at a time, like the reader.
#ifndef HJ_BRX_INI_DOCUMENT_H
#define HJ_BRX_INI_DOCUMENT_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hj::brx::ini {

// Names match case-insensitively (each byte folded with toupper) with
// surrounding blanks ignored; this is the key under which a name is indexed.
std::string FoldName(std::string_view name);

// True when the text, compared like a name, equals `word`.
bool EqualsLikeName(std::string_view text, std::string_view word);

struct IniItem {
  std::string name;
  std::string value;  // as stored: trimmed, escapes unresolved
};

class IniSection {
 public:
  const IniItem* Find(std::string_view name) const;

  // A repeated name replaces the earlier value as given (quotes kept); a new
  // item loses one pair of surrounding double quotes.
  void Put(std::string_view name, std::string_view value);

  // Joins each run "X Line1", following line items numbered other than 1,
  // into one item "X" holding their values in order.
  void MergeLineItems();

  // Calls visit(name) once per item, in file order, with the name as written.
  template <typename F>
  void ForEachItemName(F&& visit) const {
    for (const IniItem& item : items_) visit(item.name);
  }

 private:
  void RebuildIndex();

  std::vector<IniItem> items_;
  std::unordered_map<std::string, size_t> index_;  // folded name -> first item
};

class IniDocument {
 public:
  void Clear();

  // Interprets one line (without its end mark); malformed lines, comments
  // and items before the first section header change nothing.
  void AddLine(std::string_view line);

  void MergeLineItems();

  const IniSection* FindSection(std::string_view name) const;
  // Calls visit(foldedName) once per section, in no particular order.
  template <typename F>
  void ForEachSectionName(F&& visit) const {
    for (const auto& entry : index_) visit(entry.first);
  }
  const IniItem* FindItem(std::string_view section, std::string_view item) const;

 private:
  void OpenSection(std::string_view name);

  std::vector<IniSection> sections_;
  std::unordered_map<std::string, size_t> index_;  // folded name -> section
  size_t current_ = kNoSection;
  static constexpr size_t kNoSection = static_cast<size_t>(-1);
};

}  // namespace hj::brx::ini

#endif  // HJ_BRX_INI_DOCUMENT_H
