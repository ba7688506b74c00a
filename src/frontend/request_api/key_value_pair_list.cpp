/*
 * Builds and frees a singly linked list of text pairs. Appending at the tail keeps the pairs in
 * insertion order, with duplicate keys as separate pairs, and head and tail are both null exactly
 * when the list is empty.
 */
#include "frontend/request_api/key_value_pair_list.h"

#include <new>

#include "execution/engine_bridge/execution_status.h"
#include "service_model/common/tarvel_logger.h"

KeyValuePair::KeyValuePair(const char* key, const char* value)
    : key_(key == nullptr ? "" : key), value_(value == nullptr ? "" : value) {}

KeyValuePairList::~KeyValuePairList() { FreeKeyValuePairList(); }

void KeyValuePairList::FreeKeyValuePairList() {
  while (head_ != nullptr) {
    // Read before the delete, since the link is part of the pair.
    KeyValuePair* next = head_->GetNext();
    delete head_;
    head_ = next;
  }
  // Otherwise the next insert would link its pair to a deleted one.
  tail_ = nullptr;
}

void KeyValuePairList::insert(const char* key, const char* value, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(tarvel::Logger(), tarvel::kTagKeyValuePairList,
                                            "KeyValuePairList::insert");
  if (status.IsError()) return;
  KeyValuePair* pair = new (std::nothrow) KeyValuePair(key, value);
  if (pair == nullptr) {
    scope.Error("Allocation of KeyValuePair failed");
    status.SetError(tarvel::kStatusAllocationFailure);
    return;
  }
  if (tail_ == nullptr) {
    head_ = pair;
  } else {
    tail_->SetNext(pair);
  }
  tail_ = pair;
}
