// The container payloads of the dynamic-data library: vectors of variant
// values and dictionaries from text keys to them, with the dictionary's
// iterator, slots in order. Like every payload, changed by one thread at a time.
#pragma once

#include <cstdint>

#include "dynamicdata/qdd_guts.h"

namespace qdd {

// A vector of variant values. Elements are held with their own references.
class IVectorGuts : public IGuts {
 public:
  // 6: the element with a reference for the caller; the empty kind past the end.
  virtual void ElementAt(uint32_t index, VarDataBits* element) = 0;
  // 7: takes over element's reference; the vector grows with empty values.
  virtual int32_t StoreAt(uint32_t index, const VarDataBits& element) = 0;
  virtual uint32_t Count() = 0;  // 8
  virtual IGuts* Clone() = 0;    // 9: a new vector of copies, one reference

 protected:
  ~IVectorGuts() = default;
};

// A position in a dictionary, in key order. Slots 1, 4 and 6 are unused.
class IDictionaryIterator {
 public:
  virtual void Destroy() = 0;                           // 0
  virtual void Reserved1() = 0;                         // 1
  virtual const VarDataBits* Key() = 0;                 // 2: null at the end
  virtual VarDataBits* Value() = 0;                     // 3: null at the end
  virtual void Reserved4() = 0;                         // 4
  virtual void Advance() = 0;                           // 5
  virtual void Reserved6() = 0;                         // 6
  virtual bool Equals(IDictionaryIterator* other) = 0;  // 7
  virtual IDictionaryIterator* Clone() = 0;             // 8

 protected:
  ~IDictionaryIterator() = default;
};

// Text keys (narrow or wide, compared exactly) to variant values.
class IDictionaryGuts : public IGuts {
 public:
  virtual void Reserved6() = 0;                                  // 6
  virtual VarDataBits* Find(const VarDataBits& key) = 0;         // 7: null for a missing key
  virtual VarDataBits* GetOrInsert(const VarDataBits& key) = 0;  // 8: null for a key not text
  virtual IDictionaryIterator* Begin() = 0;                      // 9
  virtual IDictionaryIterator* End() = 0;                        // 10
  virtual void Reserved11() = 0;                                 // 11
  virtual void Reserved12() = 0;                                 // 12
  virtual void Reserved13() = 0;                                 // 13
  virtual IGuts* Clone() = 0;                                    // 14
  virtual wchar_t* TextForm() = 0;                               // 15: free with qdd_free
  virtual uint32_t Count() = 0;                                  // 16

 protected:
  ~IDictionaryGuts() = default;
};

}  // namespace qdd
