// Variables of the web server: scalars, strings and objects whose properties keep
// their insertion order. Values stored into a property are copied (a string is
// duplicated), except objects, which are shared by reference: the object lives
// until its last holder destroys its variable, so a property that holds an object
// and the variable it was made from see the same properties. One thread at a time
// per object.
#pragma once

#include "webserver/ma_api.h"

enum MprType {
  MPR_TYPE_UNDEFINED = 0,
  MPR_TYPE_NULL,
  MPR_TYPE_BOOL,
  MPR_TYPE_INT,
  MPR_TYPE_INT64,
  MPR_TYPE_FLOAT,
  MPR_TYPE_STRING,
  MPR_TYPE_OBJECT,
};

// Flags of the property walks; data properties are the only kind there is.
enum { MPR_ENUM_DATA = 0x1 };

struct MprProperties;  // the property table of an object, reference-counted

struct MprVar {
  MprType type;
  const char* name;    // the property's name; null for a variable that is no property
  bool allocatedData;  // the string belongs to this variable
  union {
    bool boolean;
    int integer;
    int64_t integer64;
    double floating;
    char* string;
    MprProperties* properties;
  };
};

extern "C" {

MA_API MprVar mprCreateUndefinedVar();
// With allocate, the variable holds a copy of value; without, it only points at it.
MA_API MprVar mprCreateStringVar(const char* value, bool allocate);
MA_API MprVar mprCreateIntegerVar(int value);
MA_API MprVar mprCreateObjVar(const char* name, int hashSize);

// These three create the property or replace its value, and return the property,
// or null when obj is not an object or name is null. A null value stores undefined.
MA_API MprVar* mprCreateProperty(MprVar* obj, const char* name, MprVar* value);
MA_API MprVar* mprCreatePropertyValue(MprVar* obj, const char* name, MprVar value);
MA_API MprVar* mprSetPropertyValue(MprVar* obj, const char* name, MprVar value);

// The property, or null. With value, *value becomes a view of it (owning nothing:
// never destroy it).
MA_API MprVar* mprGetProperty(MprVar* obj, const char* name, MprVar* value);
MA_API MprVar* mprGetFirstProperty(MprVar* obj, int includeFlags);
MA_API MprVar* mprGetNextProperty(MprVar* obj, MprVar* last, int includeFlags);
MA_API int mprGetPropertyCount(MprVar* obj, int includeFlags);

// 0, or -1 when there is no such property. A pointer to it becomes invalid.
MA_API int mprDeleteProperty(MprVar* obj, const char* name);

// Frees what the variable owns (its string, its reference to an object) and makes
// it undefined; returns true.
MA_API bool mprDestroyVar(MprVar* vp);

}  // extern "C"
