/*
 * Pins down what callers can rely on from the exception classes: the numeric status code, the
 * exact text, the base class each can be caught as, and the source location. HJ_THROW supplies the
 * file and line, so the table raises each class through it and catches by the root class. The last
 * test checks SetLocation by itself, without a throw.
 */
#include "hj/brx/exception.h"

#include <gtest/gtest.h>

#include <functional>

#include "hj/brx/osdep/os_exception.h"

namespace hj::brx::exception {
namespace {

struct FamilyRow {
  const char* name;
  // Holding the throw in a function delays it until the loop calls it inside its try block.
  std::function<void()> raise;
  int32_t statusCode;
  const char* what;
};

TEST(ExceptionTest, EveryClassHasItsStatusCodeAndText) {
  // Status codes are not unique: OutOfRange and BoundExceeded share one, and a class with a detail
  // has the code of its base. The detail follows the base text after a colon. A wide detail, as
  // for AccessDenied, appears in what() as UTF-8. The number given to OSException does not change
  // its status code of 42.
  const FamilyRow rows[] = {
      {"Exception", [] { HJ_THROW(Exception()); }, -1, "unspecified exception"},
      {"OutOfRange", [] { HJ_THROW(OutOfRange()); }, -1967362041, "Out of range"},
      {"OutOfRange2", [] { HJ_THROW(OutOfRange2("x")); }, -1967362041, "Out of range: x"},
      {"BoundExceeded", [] { HJ_THROW(BoundExceeded()); }, -1967362041,
       "A request was made that would exceed the bounds"},
      {"BoundExceeded2", [] { HJ_THROW(BoundExceeded2("y")); }, -1967362041,
       "A request was made that would exceed the bounds: y"},
      {"InvalidArgument", [] { HJ_THROW(InvalidArgument()); }, -1967362033, "Invalid argument(s)"},
      {"NonexistentException", [] { HJ_THROW(NonexistentException()); }, -1967362038,
       "The object does not exist"},
      {"NotFound", [] { HJ_THROW(NotFound()); }, -1967362038, "Not found"},
      {"NotFound2", [] { HJ_THROW(NotFound2("z")); }, -1967362038, "Not found: z"},
      {"AccessDenied", [] { HJ_THROW(AccessDenied(WString(L"/var/\u00E9"))); }, -1967362023,
       "Access denied: /var/\xC3\xA9"},
      {"ObjectAlreadyExists", [] { HJ_THROW(ObjectAlreadyExists()); }, -1967362039,
       "Object already exists"},
      {"UnableToConvert", [] { HJ_THROW(UnableToConvert()); }, -1, "Unable to convert."},
      {"InvalidOperation", [] { HJ_THROW(InvalidOperation()); }, -1967362034, "Invalid operation"},
      {"BufferOverflow", [] { HJ_THROW(BufferOverflow()); }, -1967362025, "Buffer overflowed"},
      {"DeserializationError", [] { HJ_THROW(DeserializationError()); }, -1967362028,
       "Failed to deserialize"},
      {"SyntaxError empty", [] { HJ_THROW(SyntaxError()); }, -1967362044, "SyntaxError"},
      {"SyntaxError detail", [] { HJ_THROW(SyntaxError("abc")); }, -1967362044, "SyntaxError: abc"},
      {"BadGuidString", [] { HJ_THROW(BadGuidString()); }, -1967361998,
       "Badly formatted Guid string."},
      {"InvalidSequence", [] { HJ_THROW(InvalidSequence()); }, -1967362000,
       "Invalid UTF8 encoding sequence"},
      {"InvalidLocale", [] { HJ_THROW(InvalidLocale()); }, -1967362012, "Invalid locale"},
      {"InitializationFailure", [] { HJ_THROW(InitializationFailure()); }, -1967362032,
       "Initialization failed"},
      {"ServiceFailure", [] { HJ_THROW(ServiceFailure()); }, -1967362042,
       "Unable to start service"},
      {"OSException", [] { HJ_THROW(osdep::OSException()); }, 42, "Unknown error"},
      {"OSException message", [] { HJ_THROW(osdep::OSException("m", 3)); }, 42, "m"},
  };
  for (const FamilyRow& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.raise();
      // This is reached only if nothing was thrown. An exception from outside the family would
      // pass the handler and fail the test through the framework.
      ADD_FAILURE() << "nothing thrown";
    } catch (const Exception& e) {  // the root catches every class, unsliced
      EXPECT_EQ(e.StatusCode(), row.statusCode);
      EXPECT_STREQ(e.what(), row.what);
      EXPECT_NE(e.File(), nullptr);
      EXPECT_GT(e.Line(), 0);
    }
  }
}

// Handlers written for a base class must keep working when a throw site changes to the variant
// with a detail, and std::exception must catch the family too.
TEST(ExceptionTest, DetailedClassesAreCaughtAsTheirBase) {
  EXPECT_THROW(HJ_THROW(OutOfRange2("a")), OutOfRange);
  EXPECT_THROW(HJ_THROW(BoundExceeded2("a")), BoundExceeded);
  EXPECT_THROW(HJ_THROW(NotFound2("a")), NotFound);
  EXPECT_THROW(HJ_THROW(osdep::WinError(2)), osdep::OSException);
  EXPECT_THROW(HJ_THROW(InvalidSequence()), std::exception);
}

TEST(ExceptionTest, LocationIsUnsetUntilThrownAndCopied) {
  const OutOfRange2 plain("d");
  EXPECT_EQ(plain.File(), nullptr);
  EXPECT_EQ(plain.Line(), 0);
  // SetLocation returns the located exception with its own type, so the detail in the text is
  // kept. The copy matters because throwing may copy the object, and the location must survive
  // that.
  const OutOfRange2 located = SetLocation(plain, "here.cpp", 12);
  const OutOfRange2 copy(located);
  EXPECT_STREQ(copy.File(), "here.cpp");
  EXPECT_EQ(copy.Line(), 12);
  EXPECT_STREQ(copy.what(), "Out of range: d");
}

}  // namespace
}  // namespace hj::brx::exception
