/*
 * Feeds configuration text to the parser and checks the resulting settings or the reported error.
 * One test covers accepted directives, a table covers refusals with their line and message, and
 * the last two cover path resolution and an unreadable file. Most texts build on a shared two-line
 * minimum, so the line numbers expected in the tests depend on its length.
 */
#include "config_parser.h"

#include <gtest/gtest.h>

namespace webserver {
namespace {

const char kMinimal[] = "Listen 127.0.0.1:8080\nDocumentRoot web\n";

TEST(ConfigParserTest, ReadsEveryDirective) {
  const std::string text = std::string(kMinimal) +
                           "# a comment with an \"unbalanced quote\n"
                           "  \n"
                           "ServerRoot /srv/hj\n"
                           "ServerName example\n"
                           "Listen [::1]:81\n"
                           "Listen 9000\n"
                           "LoadModulePath modules\n"
                           "LoadModule DuDare libDuDare\n"
                           "LoadModule Other /abs/other.dll\n"
                           "LoadModule sslInit libsslInitModule\n"
                           "AddHandler DuDare\n"
                           "AddHandler espHandler .esp .html\n"
                           "Alias /docs/ \"my docs\"\n"
                           "threadlimit 4\n"
                           "LimitRequestBody 2M\n"
                           "LimitResponseBuffer 64k\n"
                           "LimitScriptSize 1000\n"
                           "LimitRequestFieldSize 16384\n"
                           "LimitUrl 2048\n"
                           "LimitRequestFields 50\n"
                           "LimitSessions 10\n"
                           "LimitConnections 100\n"
                           "LimitRequestQueue 7\n"
                           "HeaderTimeout 250ms\n"
                           "Timeout 3\n"
                           "KeepAlive off\n"
                           "KeepAliveTimeout 1\n"
                           "MaxKeepAliveRequests 5\n"
                           "ShutdownTimeout 2\n"
                           "SessionTimeout 60\n"
                           "LogLevel 4\n"
                           "DirectoryIndex home.html\n";
  ServerConfig config;
  ConfigError error;
  ASSERT_TRUE(ParseConfig(text, "/etc/hj", config, error)) << error.line << ": " << error.message;
  EXPECT_EQ(config.serverRoot, "/srv/hj");
  // DocumentRoot stands before ServerRoot in the text and still resolves against it, so relative
  // paths must be resolved after the whole text is read.
  EXPECT_EQ(config.documentRoot, "/srv/hj/web");
  EXPECT_EQ(config.serverName, "example");
  ASSERT_EQ(config.listens.size(), 3u);
  EXPECT_EQ(config.listens[0].address, "127.0.0.1");
  EXPECT_EQ(config.listens[0].port, 8080);
  // The brackets only separate an IPv6 address from its port and are not part of the stored
  // address.
  EXPECT_EQ(config.listens[1].address, "::1");
  // A port without an address listens on all IPv4 addresses.
  EXPECT_EQ(config.listens[2].address, "0.0.0.0");
  EXPECT_EQ(config.listens[2].port, 9000);
  ASSERT_EQ(config.modules.size(), 3u);
  // The name is joined to LoadModulePath, itself relative to the server root, and gets the ending
  // .so.
  EXPECT_EQ(config.modules[0].library, "/srv/hj/modules/libDuDare.so");
  EXPECT_EQ(config.modules[0].line, 10);
  // An absolute path ignores LoadModulePath, and its .dll ending is replaced by .so.
  EXPECT_EQ(config.modules[1].library, "/abs/other.so");
  EXPECT_EQ(config.modules[2].library, "libsslInitModule");  // built in: not resolved
  ASSERT_EQ(config.handlers.size(), 2u);
  // The extensions stay one text separated by spaces, not a list.
  EXPECT_EQ(config.handlers[1].extensions, ".esp .html");
  ASSERT_EQ(config.aliases.size(), 1u);
  // The quotes keep the space inside one argument and are removed before the path is resolved.
  EXPECT_EQ(config.aliases[0].target, "/srv/hj/my docs");
  // Written as "threadlimit" in the text, which shows that directive names ignore case.
  EXPECT_EQ(config.limits.maxThreads, 4);
  // The suffixes are binary: 2M is 2 * 1048576 = 2097152 and 64k is 65536, while a bare number
  // such as 1000 is taken as it is.
  EXPECT_EQ(config.limits.maxBody, 2 << 20);
  EXPECT_EQ(config.limits.maxResponseBuffer, 64 << 10);
  EXPECT_EQ(config.limits.maxScriptSize, 1000);
  EXPECT_EQ(config.limits.maxHeader, 16384);
  EXPECT_EQ(config.limits.maxUrl, 2048);
  EXPECT_EQ(config.limits.maxNumHeaders, 50);
  EXPECT_EQ(config.limits.maxSessions, 10);
  EXPECT_EQ(config.limits.maxConnections, 100);
  EXPECT_EQ(config.limits.maxQueuedRequests, 7);
  // The ms suffix keeps the number as it is, while a bare number means seconds and is stored in
  // milliseconds, so "Timeout 3" becomes 3000.
  EXPECT_EQ(config.timeouts.header.count(), 250);
  EXPECT_EQ(config.timeouts.io.count(), 3000);
  EXPECT_EQ(config.timeouts.keepAlive.count(), 1000);
  EXPECT_EQ(config.timeouts.shutdown.count(), 2000);
  // Unlike the other timeouts, this one is kept in seconds.
  EXPECT_EQ(config.timeouts.sessionSeconds, 60);
  EXPECT_FALSE(config.keepAlive);
  EXPECT_EQ(config.maxKeepAliveRequests, 5);
  EXPECT_EQ(config.logLevel, 4);
  EXPECT_EQ(config.directoryIndex, "home.html");
}

TEST(ConfigParserTest, RefusesWithTheLine) {
  struct Row {
    const char* name;
    std::string text;
    int line;
    const char* message;
  };
  const Row rows[] = {
      {"unknown directive", std::string(kMinimal) + "SSLEngine on\n", 3,
       "unknown directive \"SSLEngine\""},
      {"block", std::string(kMinimal) + "<VirtualHost *:80>\n", 3,
       "unknown directive \"<VirtualHost\""},
      {"missing argument", std::string(kMinimal) + "DocumentRoot\n", 3,
       "DocumentRoot expects 1 argument(s)"},
      {"extra argument", std::string(kMinimal) + "LoadModule a b c\n", 3,
       "LoadModule expects 2 argument(s)"},
      {"not a number", "ThreadLimit lots\n" + std::string(kMinimal), 1,
       "ThreadLimit expects a number of at least 1"},
      {"zero threads", std::string(kMinimal) + "ThreadLimit 0\n", 3,
       "ThreadLimit expects a number of at least 1"},
      {"negative", std::string(kMinimal) + "LimitUrl -5\n", 3, "LimitUrl expects a number"},
      {"too large", std::string(kMinimal) + "LimitRequestBody 99999999999\n", 3,
       "LimitRequestBody expects a number"},
      {"bad suffix", std::string(kMinimal) + "LimitRequestBody 5G\n", 3,
       "LimitRequestBody expects a number"},
      {"bad duration", std::string(kMinimal) + "HeaderTimeout soon\n", 3,
       "HeaderTimeout expects seconds"},
      {"bad switch", std::string(kMinimal) + "KeepAlive maybe\n", 3, "KeepAlive expects on or off"},
      {"bad port", "Listen 127.0.0.1:70000\nDocumentRoot w\n", 1, "Listen expects [address:]port"},
      {"host name address", "Listen localhost:80\nDocumentRoot w\n", 1,
       "Listen expects [address:]port"},
      {"unterminated quote", std::string(kMinimal) + "Alias /a \"b\n", 3,
       "unterminated quoted text"},
      {"log level", std::string(kMinimal) + "LogLevel 10\n", 3,
       "LogLevel expects a level from 0 to 9"},
      {"no listen", "DocumentRoot w\n", 0, "no Listen directive"},
      {"no document root", "Listen 80\n", 0, "no DocumentRoot directive"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServerConfig config;
    ConfigError error;
    EXPECT_FALSE(ParseConfig(row.text, "/base", config, error));
    EXPECT_EQ(error.line, row.line);
    // rfind with position 0 can only match at the start, so the message must begin with the
    // expected text but may go on after it.
    EXPECT_EQ(error.message.rfind(row.message, 0), 0u) << error.message;
  }
}

TEST(ConfigParserTest, RelativePathsFollowTheBaseDirectory) {
  ServerConfig config;
  ConfigError error;
  // Without a ServerRoot directive the base directory passed to the parser takes its place, for
  // the document root and the error log alike.
  ASSERT_TRUE(
      ParseConfig(std::string(kMinimal) + "ErrorLog logs/error.log\n", "/etc/hj", config, error));
  EXPECT_EQ(config.serverRoot, "/etc/hj");
  EXPECT_EQ(config.documentRoot, "/etc/hj/web");
  EXPECT_EQ(config.errorLog, "/etc/hj/logs/error.log");
}

TEST(ConfigParserTest, MissingFileIsAnError) {
  ServerConfig config;
  std::string error;
  EXPECT_FALSE(LoadConfigFile("/nonexistent/hjwebserver.conf", config, error));
  // The file was never parsed, so the message names the path but no line.
  EXPECT_EQ(error, "/nonexistent/hjwebserver.conf: cannot be read");
}

}  // namespace
}  // namespace webserver
