// Vectors and dictionaries of variant values.
#include "sarn/qdstatic/var_data.h"

namespace {

// References held on a payload: AddRef followed by Release reads the count.
uint32_t References(qdd::IGuts* guts) {
  guts->AddRef();
  return guts->Release();
}

}  // namespace

VarData VarData::MakeDictionary() { return VarData(kDictionary, NewVarDataDictionary()); }

void VarData::CopyOnWrite() {
  // With a count of 1 this value is the only holder and may change the object in place.
  if (!HasPayloadObject() || References(bits_.payload.guts) <= 1) return;
  qdd::IGuts* copy = nullptr;
  if (Kind() == kVector) copy = static_cast<qdd::IVectorGuts*>(bits_.payload.guts)->Clone();
  if (Kind() == kDictionary) copy = static_cast<qdd::IDictionaryGuts*>(bits_.payload.guts)->Clone();
  // Kinds other than vector and dictionary have no clone here and stay shared.
  if (copy == nullptr) return;
  VarData own(bits_.kindWord, copy);
  Swap(own);  // the shared payload loses this value's reference
}

VarData VarData::GetElement(uint32_t index) const {
  if (Kind() != kVector || !HasPayloadObject()) return VarData();
  qdd::VarDataBits element{};
  static_cast<qdd::IVectorGuts*>(bits_.payload.guts)->ElementAt(index, &element);
  return Adopt(element);
}

void VarData::SetElement(uint32_t index, const VarData& value) {
  if (Kind() != kVector || !HasPayloadObject()) {
    // The vector is made before this value is touched, so a failed allocation leaves the old value
    // in place.
    VarData vector(kVector, NewVectorGuts());
    if (!vector.HasPayloadObject()) throw std::bad_alloc();
    VarData old;
    // After the two swaps old holds the former value and this one the new vector. Storing x at
    // index 2 of the text "abc" thus gives "abc" at 0 and x at 2.
    Swap(old);
    Swap(vector);
    // A vector without payload is an empty one; any other value is element 0.
    if (old.Kind() != kVector) {
      static_cast<qdd::IVectorGuts*>(bits_.payload.guts)->StoreAt(0, old.bits_);
      old.bits_ = VarData().bits_;  // its reference now belongs to the vector
    }
  }
  // Must come before StoreAt, or the other holders of a shared vector would see the change.
  CopyOnWrite();
  VarData copy(value);
  static_cast<qdd::IVectorGuts*>(bits_.payload.guts)->StoreAt(index, copy.bits_);
  // StoreAt took over the reference, so copy is blanked to keep its destructor from releasing it.
  copy.bits_ = VarData().bits_;
}

qdd::IDictionaryGuts* VarData::Dictionary() const {
  if (Kind() != kDictionary) throw TypeErrorException();
  // May be null for a dictionary without payload, so callers test the result.
  return static_cast<qdd::IDictionaryGuts*>(bits_.payload.guts);
}

VarData VarData::Find(const VarData& key) const {
  qdd::IDictionaryGuts* dictionary = Dictionary();
  const qdd::VarDataBits* found = dictionary != nullptr ? dictionary->Find(key.bits_) : nullptr;
  if (found == nullptr) return VarData();
  VarData copy;
  copy.bits_ = *found;
  // The bits found still belong to the dictionary, so the returned copy needs a reference of its
  // own.
  if (copy.HasPayloadObject()) copy.bits_.payload.guts->AddRef();
  return copy;
}

VarData::Entry VarData::operator[](const VarData& key) {
  // Called only for its kind check, so a wrong kind throws before anything is copied. The pointer
  // is fetched again below because CopyOnWrite may replace the payload.
  Dictionary();
  CopyOnWrite();
  qdd::IDictionaryGuts* dictionary = Dictionary();
  qdd::VarDataBits* slot = dictionary != nullptr ? dictionary->GetOrInsert(key.bits_) : nullptr;
  // Reached both for a key the dictionary refuses and for a dictionary without payload.
  if (slot == nullptr) throw TypeErrorException();
  return Entry(slot);
}

VarData::Iterator VarData::Begin() const {
  qdd::IDictionaryGuts* dictionary = Dictionary();
  // Without payload Begin and End both hold null and compare equal, so a loop over them never
  // runs.
  return Iterator(dictionary != nullptr ? dictionary->Begin() : nullptr);
}

VarData::Iterator VarData::End() const {
  qdd::IDictionaryGuts* dictionary = Dictionary();
  return Iterator(dictionary != nullptr ? dictionary->End() : nullptr);
}

VarData::Entry& VarData::Entry::operator=(const VarData& value) {
  // The old reference lives until return, so value may share the payload being replaced.
  VarData old = Adopt(*slot_);  // drops the old value's reference at the end
  VarData copy(value);
  *slot_ = copy.bits_;
  copy.bits_ = VarData().bits_;
  return *this;
}

VarData::Entry::operator VarData() const {
  VarData copy;
  copy.bits_ = *slot_;
  if (copy.HasPayloadObject()) copy.bits_.payload.guts->AddRef();
  return copy;
}

VarData::Iterator::Iterator(const Iterator& other)
    : at_(other.at_ != nullptr ? other.at_->Clone() : nullptr) {}

VarData::Iterator::~Iterator() {
  // Each iterator owns its position, which is why the copy constructor clones it.
  if (at_ != nullptr) at_->Destroy();
}

VarData VarData::Iterator::Key() const {
  const qdd::VarDataBits* key = at_ != nullptr ? at_->Key() : nullptr;
  // The cast only lets Entry make its counted copy; the key is not written.
  return key != nullptr ? static_cast<VarData>(Entry(const_cast<qdd::VarDataBits*>(key)))
                        : VarData();
}

VarData VarData::Iterator::Value() const {
  qdd::VarDataBits* value = at_ != nullptr ? at_->Value() : nullptr;
  return value != nullptr ? static_cast<VarData>(Entry(value)) : VarData();
}

VarData::Iterator& VarData::Iterator::operator++() {
  if (at_ != nullptr) at_->Advance();
  return *this;
}

bool VarData::Iterator::operator==(const Iterator& other) const {
  // A null position equals only another null one, and Equals is called just when both exist.
  if (at_ == nullptr || other.at_ == nullptr) return at_ == other.at_;
  return at_->Equals(other.at_);
}
