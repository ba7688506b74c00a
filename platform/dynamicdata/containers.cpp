// Vectors and dictionaries of variant values. Their elements hold references
// of their own, taken and dropped through the elements' payload objects.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "counted.h"
#include "dynamicdata/qdd_container_guts.h"

namespace qdd {
namespace {

// Builds the vector and dictionary payload objects that the two factories at the end hand out.
// Both store values as plain bits, so Hold and Drop keep the counts: a container owns one
// reference to each payload it stores and drops it in its destructor. Dictionary lookups first
// turn the key into wide text, then search an ordered map, which the iterators walk. Pointers to
// stored keys and values are borrowed.
void Hold(const VarDataBits& value) {
  if ((value.kindWord & kPayloadBit) != 0 && value.payload.guts != nullptr)
    value.payload.guts->AddRef();
}

void Drop(const VarDataBits& value) {
  if ((value.kindWord & kPayloadBit) != 0 && value.payload.guts != nullptr)
    value.payload.guts->Release();
}

VarDataBits Empty() {
  VarDataBits empty{1, 0, {}};
  empty.payload.asInteger = 0;
  return empty;
}

class VectorGuts final : public Counted<IVectorGuts> {
 public:
  VectorGuts() = default;
  ~VectorGuts() override {
    for (const VarDataBits& element : elements_) Drop(element);
  }

  int32_t QueryInterface(const InterfaceId& id, void** out) override {
    *out = nullptr;
    if (!SameId(id, kVectorAccessId)) return kNoInterface;
    *out = static_cast<IVectorGuts*>(this);
    AddRef();
    return 0;
  }
  bool ToBool() override { return !elements_.empty(); }
  double ToDouble() override { return static_cast<double>(elements_.size()); }
  // The caller gets a reference of its own and must drop it. Whatever *element held before is
  // overwritten without a Drop, and an index past the end reads as Empty() without growing the
  // vector.
  void ElementAt(uint32_t index, VarDataBits* element) override {
    *element = index < elements_.size() ? elements_[index] : Empty();
    Hold(*element);
  }
  // Takes over the caller's reference: success keeps it without a Hold, and running out of memory
  // drops it, so the caller must not release the element in either case.
  int32_t StoreAt(uint32_t index, const VarDataBits& element) override {
    try {
      // Storing at index 5 of a 2-element vector makes 6 elements, with 2 to 4 left as Empty().
      // The cast comes first because 0xFFFFFFFF + 1 would wrap to 0 in 32 bits.
      if (index >= elements_.size()) elements_.resize(static_cast<size_t>(index) + 1, Empty());
    } catch (const std::bad_alloc&) {
      Drop(element);
      return -1;
    }
    Drop(elements_[index]);
    elements_[index] = element;
    return 0;
  }
  uint32_t Count() override { return static_cast<uint32_t>(elements_.size()); }
  IGuts* Clone() override {
    VectorGuts* copy = new (std::nothrow) VectorGuts;
    if (copy == nullptr) return nullptr;
    copy->elements_ = elements_;
    // The copy shares the payload objects; without these references both destructors would release
    // the same one.
    for (const VarDataBits& element : copy->elements_) Hold(element);
    return copy;
  }

 private:
  std::vector<VarDataBits> elements_;
};

// A key's text, widened; false for a key that is not text.
bool KeyText(const VarDataBits& key, std::wstring& text) {
  const uint32_t kind = key.kindWord & 0xFFFF;
  if (kind != 0x1005 && kind != 0x1006) return false;
  text.clear();
  if (key.payload.guts == nullptr) return true;
  ITextGuts* guts = static_cast<ITextGuts*>(key.payload.guts);
  if (kind == 0x1006) {
    text.assign(static_cast<const wchar_t*>(guts->Characters()), guts->Length());
  } else {
    // Reading through unsigned char keeps byte 0xE9 as 0x00E9 instead of a negative value, so a
    // byte key and a wide key with equal codes reach the same entry.
    const unsigned char* bytes = static_cast<const unsigned char*>(guts->Characters());
    for (uint32_t i = 0; i < guts->Length(); ++i) text += static_cast<wchar_t>(bytes[i]);
  }
  return true;
}

struct Entry {
  VarDataBits key;
  VarDataBits value;
};
using EntryMap = std::map<std::wstring, Entry>;

// Keeps a plain reference to the dictionary's map and adds nothing to the dictionary's count, so
// it must not be used after the dictionary is gone. Whoever receives one ends it with Destroy.
class DictionaryIterator final : public IDictionaryIterator {
 public:
  DictionaryIterator(EntryMap& entries, EntryMap::iterator at) : entries_(entries), at_(at) {}
  void Destroy() override { delete this; }
  void Reserved1() override {}
  const VarDataBits* Key() override { return at_ == entries_.end() ? nullptr : &at_->second.key; }
  VarDataBits* Value() override { return at_ == entries_.end() ? nullptr : &at_->second.value; }
  void Reserved4() override {}
  void Advance() override {
    if (at_ != entries_.end()) ++at_;
  }
  void Reserved6() override {}
  bool Equals(IDictionaryIterator* other) override {
    return at_ == static_cast<DictionaryIterator*>(other)->at_;
  }
  IDictionaryIterator* Clone() override {
    return new (std::nothrow) DictionaryIterator(entries_, at_);
  }

 private:
  EntryMap& entries_;
  EntryMap::iterator at_;
};

class DictionaryGuts final : public Counted<IDictionaryGuts> {
 public:
  ~DictionaryGuts() override {
    for (auto& named : entries_) {
      Drop(named.second.key);
      Drop(named.second.value);
    }
  }

  int32_t QueryInterface(const InterfaceId&, void** out) override {
    *out = nullptr;
    return kNoInterface;
  }
  bool ToBool() override { return !entries_.empty(); }
  double ToDouble() override { return static_cast<double>(entries_.size()); }
  void Reserved6() override {}
  VarDataBits* Find(const VarDataBits& key) override {
    std::wstring text;
    if (!KeyText(key, text)) return nullptr;
    const auto found = entries_.find(text);
    return found == entries_.end() ? nullptr : &found->second.value;
  }
  // The returned slot belongs to the dictionary, whose destructor drops the value found there, so
  // a value written into it must bring its own reference.
  VarDataBits* GetOrInsert(const VarDataBits& key) override {
    std::wstring text;
    if (!KeyText(key, text)) return nullptr;
    const auto inserted = entries_.emplace(text, Entry{key, Empty()});
    // emplace leaves an existing entry as it is, with its first key; a Hold in that case would
    // have no matching Drop.
    if (inserted.second) Hold(key);
    return &inserted.first->second.value;
  }
  IDictionaryIterator* Begin() override {
    return new (std::nothrow) DictionaryIterator(entries_, entries_.begin());
  }
  IDictionaryIterator* End() override {
    return new (std::nothrow) DictionaryIterator(entries_, entries_.end());
  }
  void Reserved11() override {}
  void Reserved12() override {}
  void Reserved13() override {}
  IGuts* Clone() override {
    DictionaryGuts* copy = new (std::nothrow) DictionaryGuts;
    if (copy == nullptr) return nullptr;
    copy->entries_ = entries_;
    for (auto& named : copy->entries_) {
      Hold(named.second.key);
      Hold(named.second.value);
    }
    return static_cast<IDictionaryGuts*>(copy);
  }
  // "{key, key, ...}" with the keys in order.
  wchar_t* TextForm() override {
    std::wstring text = L"{";
    for (const auto& named : entries_) text += (text.size() > 1 ? L", " : L"") + named.first;
    text += L"}";
    // Allocated with malloc to match the free in qdd_free. Keys b and a give {a, b}, 6 characters,
    // so 7 are copied with the terminator.
    auto* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  }
  uint32_t Count() override { return static_cast<uint32_t>(entries_.size()); }

 private:
  EntryMap entries_;
};

}  // namespace
}  // namespace qdd

extern "C" {

qdd::IGuts* NewVectorGuts() { return qdd::Make<qdd::VectorGuts>(); }
qdd::IGuts* NewVarDataDictionary() { return qdd::Make<qdd::DictionaryGuts>(); }

}  // extern "C"
