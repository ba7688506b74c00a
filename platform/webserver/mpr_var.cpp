// Variables and objects of the module interface. An object's properties are nodes
// of a doubly linked list (insertion order) indexed by name.
#include "webserver/mpr_var.h"

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>

#include "webserver/mpr_string.h"

namespace {

// A property: its value first, so a pointer to the value is a pointer to the node.
struct PropertyNode {
  MprVar value;
  // Owns the text that value.name points to, so the name of a stored property lives exactly as
  // long as its node.
  std::string name;
  PropertyNode* prev;
  PropertyNode* next;
};
static_assert(std::is_standard_layout<PropertyNode>::value, "value must stay the first member");

// Valid only for a value that sits inside a node, such as one returned by mprGetFirstProperty; a
// free-standing MprVar has no list links behind it.
PropertyNode* NodeOf(MprVar* property) { return reinterpret_cast<PropertyNode*>(property); }

}  // namespace

struct MprProperties {
  // One count for each object variable that shares this table. It starts at one for the variable
  // mprCreateObjVar returns; OwnedCopy adds to it and ReleaseProperties takes from it.
  std::atomic<int> references{1};
  // Finds a node by name while first and last keep the order. Both must hold the same nodes, so
  // adding and deleting update them together.
  std::unordered_map<std::string, PropertyNode*> byName;
  PropertyNode* first = nullptr;
  PropertyNode* last = nullptr;
};

namespace {

MprVar Blank(MprType type) {
  MprVar var;
  // Zeroing leaves allocatedData false and the pointers null, so destroying a blank variable frees
  // nothing.
  std::memset(&var, 0, sizeof var);
  var.type = type;
  return var;
}

// A copy of value that owns what it needs: strings are duplicated, objects shared.
MprVar OwnedCopy(const MprVar* value) {
  if (value == nullptr) return Blank(MPR_TYPE_UNDEFINED);
  MprVar copy = *value;
  copy.name = nullptr;
  copy.allocatedData = false;
  if (value->type == MPR_TYPE_STRING) {
    copy.string = mprStrdup(value->string);
    copy.allocatedData = true;
  } else if (value->type == MPR_TYPE_OBJECT && value->properties != nullptr) {
    // Both variables now refer to one table, so a property set through either is seen through the
    // other.
    value->properties->references.fetch_add(1);
  }
  return copy;
}

void ReleaseProperties(MprProperties* properties) {
  // fetch_sub returns the count before the subtraction. With two holders the first call sees 2 and
  // leaves; the second sees 1 and frees the table.
  if (properties == nullptr || properties->references.fetch_sub(1) != 1) return;
  for (PropertyNode* node = properties->first; node != nullptr;) {
    // Read before the delete, since the link goes with the node. A value that is itself an object
    // comes back into this function for its own table.
    PropertyNode* next = node->next;
    mprDestroyVar(&node->value);
    delete node;
    node = next;
  }
  delete properties;
}

bool IsObject(const MprVar* obj) {
  return obj != nullptr && obj->type == MPR_TYPE_OBJECT && obj->properties != nullptr;
}

// Sets or adds a property and returns the stored value, or null without an object or a name. The
// table keeps its own copy, so whatever value owned is still the caller's to destroy.
MprVar* StoreProperty(MprVar* obj, const char* name, const MprVar* value) {
  if (!IsObject(obj) || name == nullptr) return nullptr;
  MprProperties* table = obj->properties;
  auto found = table->byName.find(name);
  if (found != table->byName.end()) {
    MprVar copy = OwnedCopy(value);  // before the old value goes: value may be a view of it
    PropertyNode* node = found->second;
    mprDestroyVar(&node->value);
    // The node is reused, so the property keeps its place in the order and pointers to its value
    // stay good.
    node->value = copy;
    node->value.name = node->name.c_str();
    return &node->value;
  }
  PropertyNode* node = new PropertyNode{OwnedCopy(value), name, table->last, nullptr};
  // Set only now because it has to point into the node's own string, not at the caller's name.
  node->value.name = node->name.c_str();
  if (table->last != nullptr)
    table->last->next = node;
  else
    table->first = node;
  table->last = node;
  table->byName.emplace(node->name, node);
  return &node->value;
}

}  // namespace

MprVar mprCreateUndefinedVar() { return Blank(MPR_TYPE_UNDEFINED); }

MprVar mprCreateStringVar(const char* value, bool allocate) {
  MprVar var = Blank(MPR_TYPE_STRING);
  // Without allocate the variable borrows the text, which must outlive it; allocatedData then
  // keeps mprDestroyVar from freeing it.
  var.string = allocate ? mprStrdup(value) : const_cast<char*>(value == nullptr ? "" : value);
  var.allocatedData = allocate;
  return var;
}

MprVar mprCreateIntegerVar(int value) {
  MprVar var = Blank(MPR_TYPE_INT);
  var.integer = value;
  return var;
}

MprVar mprCreateObjVar(const char*, int) {
  MprVar var = Blank(MPR_TYPE_OBJECT);
  var.properties = new MprProperties;
  return var;
}

MprVar* mprCreateProperty(MprVar* obj, const char* name, MprVar* value) {
  return StoreProperty(obj, name, value);
}

MprVar* mprCreatePropertyValue(MprVar* obj, const char* name, MprVar value) {
  return StoreProperty(obj, name, &value);
}

MprVar* mprSetPropertyValue(MprVar* obj, const char* name, MprVar value) {
  return StoreProperty(obj, name, &value);
}

MprVar* mprGetProperty(MprVar* obj, const char* name, MprVar* value) {
  if (!IsObject(obj) || name == nullptr) return nullptr;
  auto found = obj->properties->byName.find(name);
  if (found == obj->properties->byName.end()) return nullptr;
  MprVar* property = &found->second->value;
  if (value != nullptr) {
    *value = *property;
    // The caller's copy is a view: it borrows the property's string, and an object's table gains
    // no reference.
    value->allocatedData = false;
  }
  return property;
}

MprVar* mprGetFirstProperty(MprVar* obj, int) {
  return IsObject(obj) && obj->properties->first != nullptr ? &obj->properties->first->value
                                                            : nullptr;
}

MprVar* mprGetNextProperty(MprVar* obj, MprVar* last, int) {
  if (!IsObject(obj) || last == nullptr) return nullptr;
  // last must still be in the list, so a loop that deletes properties has to step on before it
  // deletes.
  PropertyNode* next = NodeOf(last)->next;
  return next == nullptr ? nullptr : &next->value;
}

int mprGetPropertyCount(MprVar* obj, int) {
  return IsObject(obj) ? static_cast<int>(obj->properties->byName.size()) : 0;
}

int mprDeleteProperty(MprVar* obj, const char* name) {
  if (!IsObject(obj) || name == nullptr) return -1;
  MprProperties* table = obj->properties;
  auto found = table->byName.find(name);
  if (found == table->byName.end()) return -1;
  PropertyNode* node = found->second;
  table->byName.erase(found);
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    table->first = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    table->last = node->prev;
  mprDestroyVar(&node->value);
  delete node;
  return 0;
}

// Leaves the variable undefined, so a second call on it frees nothing.
bool mprDestroyVar(MprVar* vp) {
  if (vp == nullptr) return true;
  if (vp->type == MPR_TYPE_STRING && vp->allocatedData) mprFree(vp->string);
  if (vp->type == MPR_TYPE_OBJECT) ReleaseProperties(vp->properties);
  const char* name = vp->name;
  *vp = Blank(MPR_TYPE_UNDEFINED);
  vp->name = name;  // a property keeps its name
  return true;
}
