// The request, session and form variables handed to a C_REST service library:
// a singly linked list of heap pairs with wide texts. The list owns its pairs;
// not copyable. One thread at a time. Exported: service libraries call the
// accessors, the runtime appends.
#pragma once

#include "hj/brx/export.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

class HJ_EXPORT KeyValuePair {
 public:
  KeyValuePair(const char* key, const char* value);  // narrow texts, converted; null is empty
  KeyValuePair(const KeyValuePair&) = delete;
  KeyValuePair& operator=(const KeyValuePair&) = delete;

  const hj::brx::WString& GetKey() const { return key_; }
  const hj::brx::WString& GetValue() const { return value_; }
  KeyValuePair* GetNext() const { return next_; }
  void SetNext(KeyValuePair* next) { next_ = next; }

 private:
  hj::brx::WString key_;
  hj::brx::WString value_;
  KeyValuePair* next_ = nullptr;
};

class HJ_EXPORT KeyValuePairList {
 public:
  KeyValuePairList() = default;
  ~KeyValuePairList();
  KeyValuePairList(const KeyValuePairList&) = delete;
  KeyValuePairList& operator=(const KeyValuePairList&) = delete;

  KeyValuePair* GetFirst() const { return head_; }
  KeyValuePair* GetNext(const KeyValuePair* pair) const { return pair->GetNext(); }
  // Deletes every pair; the list can be filled again afterwards.
  void FreeKeyValuePairList();

  // Appends a pair when the status is clean; -67004 when it cannot be allocated.
  void insert(const char* key, const char* value, hj::brx::StatusChain& status);

 private:
  KeyValuePair* head_ = nullptr;
  KeyValuePair* tail_ = nullptr;
};
