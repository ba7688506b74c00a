// What the example services give away over real TCP: only the documents they
// publish, error pages that name no path on the server, and text answers that
// say they are UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "host_process.h"

namespace end_to_end {
namespace {

// Gives each test a host process of its own and asks it as a client would, so status, body and
// headers are checked as they leave the server. A host that fails to start ends the test in SetUp,
// before any request.
class ServedDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.Start()) << host_.errorText(); }

  HostProcess host_;
};

TEST_F(ServedDocumentsTest, ServiceFilesThatAreNoDocumentsAnswer404) {
  const std::string deployed = host_.ServicesTree("UserServices/deployed");
  for (const char* target :
       {"/Calc/WebService.ini", "/Greeter/Greeter.so", "/Ticker/tick.tav",
        "/Calc/service_installed.txt", "/Upload/WebService.ini", "/Calc/missing.html"}) {
    SCOPED_TRACE(target);
    const HttpReply reply = host_.Get(target);
    EXPECT_EQ(reply.status, 404);
    // The page repeats the requested target with its apostrophe escaped for HTML; the folder on
    // disk behind that target must stay out, as must the file's own text.
    EXPECT_NE(reply.body.find(std::string("Can&#39;t open: ") + target), std::string::npos)
        << reply.body;
    EXPECT_EQ(reply.body.find(deployed), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("[Service]"), std::string::npos) << reply.body;
  }
  EXPECT_EQ(host_.Get("/Upload/index.html").status, 200);
}

TEST_F(ServedDocumentsTest, TextAnswersSayTheyAreUtf8) {
  const struct {
    const char* target;
    const char* contentType;
  } rows[] = {
      {"/Upload/index.html", "text/html; charset=utf-8"},
      {"/Greeter/hello?name=J%C3%BCrgen", "text/plain; charset=utf-8"},
      {"/Calc/multiply/6/7", "text/xml; charset=utf-8"},
      {"/Calc/add/2/3", "application/json"},
      {"/Calc/missing.html", "text/html; charset=utf-8"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(host_.Get(row.target).header("Content-Type"), row.contentType);
  }
  // The target's %C3%BC stands for the two UTF-8 bytes of one letter, and the body must hold those
  // same two bytes to match the charset it declares.
  EXPECT_NE(host_.Get("/Greeter/hello?name=J%C3%BCrgen").body.find("J\xC3\xBCrgen"),
            std::string::npos);
}

}  // namespace
}  // namespace end_to_end
