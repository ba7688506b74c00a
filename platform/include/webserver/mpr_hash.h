// A table of entries keyed by text (case-sensitive), in key order for walks. Every
// operation locks the table; entries are not owned by it. A pointer returned by
// lookup stays valid only as long as its owner keeps the entry.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "webserver/ma_api.h"

class MA_API MprHashEntry {
 public:
  explicit MprHashEntry(const char* key);
  virtual ~MprHashEntry() = default;
  MprHashEntry(const MprHashEntry&) = delete;
  MprHashEntry& operator=(const MprHashEntry&) = delete;

  const char* getKey() const { return key_.c_str(); }

 private:
  std::string key_;
};

class MA_API MprHashTable {
 public:
  explicit MprHashTable(int hashSize = 23);  // the size is only a hint
  ~MprHashTable() = default;
  MprHashTable(const MprHashTable&) = delete;
  MprHashTable& operator=(const MprHashTable&) = delete;

  int insert(MprHashEntry* entry);  // 0, or -1 when the key is already present
  int remove(MprHashEntry* entry);  // 0, or -1 when this entry is not present
  MprHashEntry* lookup(const char* key);
  bool contains(const MprHashEntry* entry);
  MprHashEntry* getFirst();
  MprHashEntry* getNext(MprHashEntry* last);  // the entry after last's key
  int getNumItems();

 private:
  std::mutex mutex_;
  std::map<std::string, MprHashEntry*> entries_;
};
