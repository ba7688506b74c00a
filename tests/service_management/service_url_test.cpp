// The split of a request URL into the service name and the rest.
#include <gtest/gtest.h>

#include <string>

#include "service_management/service_url.h"

namespace {

// Nothing is refused here, unlike in the registry's own grammar: the leading slash may be missing,
// and "//svc" gives an empty name with "/svc" left over. Only a slash ends the name, so a query
// directly after it stays part of it.
TEST(ServiceUrl, SplitsAfterTheFirstSegment) {
  const struct {
    const char* url;
    const char* name;
    const char* rest;
  } rows[] = {
      {"/svc", "svc", ""},
      {"/svc/", "svc", "/"},
      {"/svc/a/b", "svc", "/a/b"},
      {"/svc/a/b/", "svc", "/a/b/"},
      {"/", "", ""},
      {"", "", ""},
      {"svc/a", "svc", "/a"},
      {"/svc//x", "svc", "//x"},
      {"//svc", "", "/svc"},
      {"/svc?x=1", "svc?x=1", ""},
      {"/Svc/Doc.html", "Svc", "/Doc.html"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const tarvel::ServiceUrl split = tarvel::SplitServiceUrl(row.url);
    EXPECT_EQ(std::string(split.serviceName), row.name);
    EXPECT_STREQ(split.rest, row.rest);
  }
}

}  // namespace
