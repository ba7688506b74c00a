/*
 * Pins down how script objects hold their properties. Properties are walked in the order they were
 * created, string values are copied on storing, and an object stored in another object stays the
 * same object. The tests reach properties through the pointers the lookup returns, and give each
 * object up with mprDestroyVar.
 */
#include "webserver/mpr_var.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lists the data properties in walk order, each name followed by a semicolon, so that order and
// count can be compared as one string.
std::string Names(MprVar* object) {
  std::string names;
  for (MprVar* p = mprGetFirstProperty(object, MPR_ENUM_DATA); p != nullptr;
       p = mprGetNextProperty(object, p, MPR_ENUM_DATA)) {
    names += std::string(p->name) + ";";
  }
  return names;
}

TEST(MprVarTest, PropertiesKeepInsertionOrderAndReplaceInPlace) {
  MprVar object = mprCreateObjVar("o", 37);
  mprCreatePropertyValue(&object, "z", mprCreateStringVar("1", false));
  mprCreatePropertyValue(&object, "a", mprCreateIntegerVar(2));
  mprSetPropertyValue(&object, "m", mprCreateStringVar("3", false));
  // Replacing a value keeps the property's place, so z is still listed first.
  mprSetPropertyValue(&object, "z", mprCreateStringVar("replaced", false));
  EXPECT_EQ(Names(&object), "z;a;m;");
  // The lookup can also fill a variable of the caller. This one is only read; destroying the
  // object is left to the end of the test.
  MprVar view;
  ASSERT_NE(mprGetProperty(&object, "z", &view), nullptr);
  EXPECT_STREQ(view.string, "replaced");
  EXPECT_EQ(mprGetProperty(&object, "Z", nullptr), nullptr);  // names keep their case
  EXPECT_EQ(mprGetPropertyCount(&object, MPR_ENUM_DATA), 3);
  EXPECT_EQ(mprDeleteProperty(&object, "a"), 0);
  // Deleting a name that is no longer there is reported, not ignored.
  EXPECT_EQ(mprDeleteProperty(&object, "a"), -1);
  EXPECT_EQ(Names(&object), "z;m;");
  mprDestroyVar(&object);
  EXPECT_EQ(object.type, MPR_TYPE_UNDEFINED);
}

TEST(MprVarTest, StoredStringsAreCopies) {
  char text[] = "original";
  MprVar object = mprCreateObjVar(nullptr, 0);
  mprSetPropertyValue(&object, "s", mprCreateStringVar(text, false));
  // The caller's text changes after storing, and the property must not follow it.
  text[0] = 'X';
  EXPECT_STREQ(mprGetProperty(&object, "s", nullptr)->string, "original");
  // A value read from the object itself can be stored back.
  mprSetPropertyValue(&object, "s", *mprGetProperty(&object, "s", nullptr));
  EXPECT_STREQ(mprGetProperty(&object, "s", nullptr)->string, "original");
  mprDestroyVar(&object);
}

TEST(MprVarTest, ObjectsAreSharedByReference) {
  MprVar files = mprCreateObjVar("files", 37);
  MprVar file = mprCreateObjVar("upload", 37);
  ASSERT_NE(mprCreateProperty(&files, "upload", &file), nullptr);
  // FILENAME is added through file only after file was stored in files. Finding it through stored
  // below shows that both refer to one object, not to a copy made when it was stored.
  mprCreatePropertyValue(&file, "FILENAME", mprCreateStringVar("/tmp/x", false));
  mprDestroyVar(&file);  // the files object still holds it
  MprVar* stored = mprGetProperty(&files, "upload", nullptr);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->type, MPR_TYPE_OBJECT);
  EXPECT_STREQ(mprGetProperty(stored, "FILENAME", nullptr)->string, "/tmp/x");
  mprDestroyVar(&files);
}

TEST(MprVarTest, NonObjectsRefuseProperties) {
  MprVar text = mprCreateStringVar("x", true);
  // On a string, setting, looking up and walking properties all answer null. A real object refuses
  // a property without a name in the same way.
  EXPECT_EQ(mprSetPropertyValue(&text, "a", mprCreateIntegerVar(1)), nullptr);
  EXPECT_EQ(mprGetProperty(&text, "a", nullptr), nullptr);
  EXPECT_EQ(mprGetFirstProperty(&text, MPR_ENUM_DATA), nullptr);
  MprVar object = mprCreateObjVar(nullptr, 0);
  EXPECT_EQ(mprSetPropertyValue(&object, nullptr, mprCreateIntegerVar(1)), nullptr);
  mprDestroyVar(&object);
  mprDestroyVar(&text);
}

}  // namespace
