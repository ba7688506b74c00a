// The directives of "hjwebserver.conf", in one table.
#include "config_parser.h"

#include <arpa/inet.h>

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "webserver/mpr_string.h"

namespace webserver {
namespace {

using Args = std::vector<std::string>;

// Paths are resolved once ServerRoot is known, after the last line.
struct Context {
  // Refers to the caller's object, so directives applied before a failing line stay in it when
  // parsing returns false.
  ServerConfig& config;
  int line = 0;
  // The LoadModulePath argument as written; a repeated directive replaces it, and only Finish
  // turns it into a usable path.
  std::string moduleDirectory;
};

// Returns false in every case, so a caller can store the message and leave in one return
// statement.
bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Accepts digits with an optional k or m, so "8k" gives 8192. value is written only on success,
// which lets callers pass a target that must keep its old content on failure.
bool ParseCount(const std::string& text, long long low, long long high, long long& value) {
  // std::stoll would skip leading blanks and take a sign; requiring a digit first rules out both,
  // so "-1" and "+5" are refused.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  size_t used = 0;
  long long number = 0;
  // std::stoll throws when the digits exceed long long; that counts as a malformed number here.
  try {
    number = std::stoll(text, &used);
  } catch (...) {
    return false;
  }
  const std::string suffix = text.substr(used);
  if (suffix == "k" || suffix == "K")
    number *= 1024;
  else if (suffix == "m" || suffix == "M")
    number *= 1024 * 1024;
  else if (!suffix.empty())
    return false;
  // The range applies after scaling: as a port, "64k" is 65536 and is refused although 64 alone
  // would pass.
  if (number < low || number > high) return false;
  value = number;
  return true;
}

// A number of seconds, or of milliseconds with the suffix "ms".
bool ParseDuration(const std::string& text, std::chrono::milliseconds& value) {
  // The unit is cut off before ParseCount, which would refuse it as an unknown suffix. "500ms"
  // gives 500 ms and "30" gives 30000 ms; a bare "ms" has no number and fails.
  const bool millis = text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0;
  long long number = 0;
  if (!ParseCount(millis ? text.substr(0, text.size() - 2) : text, 0, 86400000, number))
    return false;
  value = std::chrono::milliseconds(millis ? number : number * 1000);
  return true;
}

bool ParseListen(const std::string& text, ListenDirective& listen) {
  std::string address = "0.0.0.0";
  std::string port = text;
  // The last colon separates the port, because an IPv6 address has colons of its own. A lone "::1"
  // therefore splits into ":" and "1" and is refused.
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    // inet_pton does not take the brackets, so they must go before the numeric check.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
    if (address == "*") address = "0.0.0.0";
  }
  // Sized for an IPv6 address, the larger of the two forms. The converted bytes are not used; the
  // listen entry keeps the text.
  unsigned char bytes[16];
  const bool numeric = inet_pton(AF_INET, address.c_str(), bytes) == 1 ||
                       inet_pton(AF_INET6, address.c_str(), bytes) == 1;
  long long number = 0;
  if (!numeric || !ParseCount(port, 0, 65535, number)) return false;
  listen.address = address;
  listen.port = static_cast<uint16_t>(number);
  return true;
}

// Applies a directive's arguments; false with the error (after the directive's name).
using Apply = std::function<bool(Context&, const Args&, std::string&)>;

// A whole number from low to high into the field that select picks.
Apply Number(std::function<int&(ServerConfig&)> select, long long low, long long high,
             std::string expects) {
  // Captures by value, because the closure lives on in the static table after Number has returned.
  // It reads args[0] unchecked and relies on minArgs being at least 1 in the table.
  return [select, low, high, expects](Context& context, const Args& args, std::string& error) {
    long long value = 0;
    if (!ParseCount(args[0], low, high, value)) return Fail(error, expects);
    // The narrowing loses nothing as long as high is at most INT_MAX, which holds for each table
    // entry; keep to that when adding one.
    select(context.config) = static_cast<int>(value);
    return true;
  };
}

// Binds one limit through a member pointer: with low 16, "LimitUrl 8k" stores 8192 and "LimitUrl
// 15" fails with the minimum in its message.
Apply Limit(int MaLimits::*field, long long low) {
  return Number([field](ServerConfig& config) -> int& { return config.limits.*field; }, low,
                INT_MAX, "expects a number of at least " + std::to_string(low));
}

Apply Duration(std::chrono::milliseconds Timeouts::*field) {
  return [field](Context& context, const Args& args, std::string& error) {
    if (!ParseDuration(args[0], context.config.timeouts.*field))
      return Fail(error, "expects seconds, or milliseconds with \"ms\"");
    return true;
  };
}

// Takes the word unchecked, even an empty quoted one, and the last occurrence in the file wins.
// Paths stay as written until Finish.
Apply Text(std::string ServerConfig::*field) {
  return [field](Context& context, const Args& args, std::string&) {
    context.config.*field = args[0];
    return true;
  };
}

struct Directive {
  const char* name;
  // Both bounds count the words after the directive's name. ParseConfig checks them before calling
  // apply, so apply may index args up to minArgs - 1.
  size_t minArgs;
  size_t maxArgs;
  Apply apply;
};

// Built on the first call and shared by all parses, also across threads. The closures hold only
// their bindings; anything belonging to one parse must go through Context.
const std::vector<Directive>& Directives() {
  static const std::vector<Directive> table = {
      {"ServerRoot", 1, 1, Text(&ServerConfig::serverRoot)},
      {"ServerName", 1, 1, Text(&ServerConfig::serverName)},
      {"DocumentRoot", 1, 1, Text(&ServerConfig::documentRoot)},
      {"DirectoryIndex", 1, 1, Text(&ServerConfig::directoryIndex)},
      {"ErrorLog", 1, 1, Text(&ServerConfig::errorLog)},
      {"LoadModulePath", 1, 1,
       [](Context& context, const Args& args, std::string&) {
         context.moduleDirectory = args[0];
         return true;
       }},
      {"Listen", 1, 1,
       [](Context& context, const Args& args, std::string& error) {
         ListenDirective listen;
         listen.line = context.line;
         if (!ParseListen(args[0], listen))
           return Fail(error, "expects [address:]port with a numeric address");
         // Appended only after the address was accepted; each further Listen adds an entry instead
         // of replacing the last.
         context.config.listens.push_back(listen);
         return true;
       }},
      {"LoadModule", 2, 2,
       [](Context& context, const Args& args, std::string&) {
         context.config.modules.push_back({args[0], args[1], context.line});
         return true;
       }},
      {"AddHandler", 1, 64,
       [](Context& context, const Args& args, std::string&) {
         std::string extensions;
         // Joins the words after the handler with single blanks: "AddHandler espHandler .esp
         // .html" stores ".esp .html". With the handler alone the text is empty.
         for (size_t i = 1; i < args.size(); ++i) extensions += (i > 1 ? " " : "") + args[i];
         context.config.handlers.push_back({args[0], extensions, context.line});
         return true;
       }},
      {"Alias", 2, 2,
       [](Context& context, const Args& args, std::string&) {
         context.config.aliases.push_back({args[0], args[1], context.line});
         return true;
       }},
      {"KeepAlive", 1, 1,
       [](Context& context, const Args& args, std::string& error) {
         const bool on = mprStrCmpAnyCase(args[0].c_str(), "on") == 0;
         if (!on && mprStrCmpAnyCase(args[0].c_str(), "off") != 0)
           return Fail(error, "expects on or off");
         context.config.keepAlive = on;
         return true;
       }},
      {"MaxKeepAliveRequests", 1, 1,
       Number([](ServerConfig& config) -> int& { return config.maxKeepAliveRequests; }, 1, INT_MAX,
              "expects a number of at least 1")},
      {"MinimumDataRate", 1, 1,
       Number([](ServerConfig& config) -> int& { return config.minimumDataRate; }, 0, INT_MAX,
              "expects bytes per second")},
      {"LogLevel", 1, 1,
       Number([](ServerConfig& config) -> int& { return config.logLevel; }, 0, 9,
              "expects a level from 0 to 9")},
      {"SessionTimeout", 1, 1,
       Number([](ServerConfig& config) -> int& { return config.timeouts.sessionSeconds; }, 1,
              86400 * 365, "expects seconds")},
      {"HeaderTimeout", 1, 1, Duration(&Timeouts::header)},
      {"Timeout", 1, 1, Duration(&Timeouts::io)},
      {"KeepAliveTimeout", 1, 1, Duration(&Timeouts::keepAlive)},
      {"ShutdownTimeout", 1, 1, Duration(&Timeouts::shutdown)},
      {"LimitRequestBody", 1, 1, Limit(&MaLimits::maxBody, 0)},
      {"LimitResponseBuffer", 1, 1, Limit(&MaLimits::maxResponseBuffer, 1024)},
      {"LimitScriptSize", 1, 1, Limit(&MaLimits::maxScriptSize, 1)},
      {"LimitRequestFieldSize", 1, 1, Limit(&MaLimits::maxHeader, 256)},
      {"LimitUrl", 1, 1, Limit(&MaLimits::maxUrl, 16)},
      {"LimitRequestFields", 1, 1, Limit(&MaLimits::maxNumHeaders, 1)},
      {"ThreadLimit", 1, 1, Limit(&MaLimits::maxThreads, 1)},
      {"LimitSessions", 1, 1, Limit(&MaLimits::maxSessions, 1)},
      {"LimitConnections", 1, 1, Limit(&MaLimits::maxConnections, 1)},
      {"LimitRequestQueue", 1, 1, Limit(&MaLimits::maxQueuedRequests, 0)},
  };
  return table;
}

// Splits a line into words; a double-quoted word may hold blanks.
bool SplitLine(const std::string& line, Args& words, std::string& error) {
  // ParseConfig reuses one vector for all lines, so words of the previous line must be dropped
  // first.
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    // Counting the carriage return as a blank lets files with CRLF line ends parse without it
    // sticking to the last word.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '"') {
      // There is no escape character, so a quoted word cannot contain a quote. An empty pair of
      // quotes still yields a word, which counts as an argument.
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return Fail(error, "unterminated quoted text");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // A quote also ends a plain word: a"b c" becomes the two words a and b c. A # after the
      // first word is ordinary text, not a comment.
      const size_t end = line.find_first_of(" \t\r\"", i);
      words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return true;
}

// Joins text only and does not look at the disk: "/srv" and "web" give "/srv/web". An absolute or
// empty path, or an empty base, returns path unchanged.
std::string Resolve(const std::string& base, const std::string& path) {
  if (path.empty() || path[0] == '/' || base.empty()) return path;
  return base.back() == '/' ? base + path : base + "/" + path;
}

// A module library: a trailing ".dll" becomes ".so", a name without one gets it.
std::string LibraryPath(const std::string& directory, std::string library) {
  const size_t slash = library.rfind('/');
  const size_t dot = library.rfind('.');
  // A dot before the last slash belongs to a directory, so "mods.d/foo" has no extension and
  // becomes "mods.d/foo.so".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // Case is ignored, so "Foo.DLL" becomes "Foo.so"; another extension, as in "foo.so.1", is left
  // alone.
  if (hasExtension && mprStrCmpAnyCase(library.c_str() + dot, ".dll") == 0)
    library.replace(dot, 4, ".so");
  else if (!hasExtension)
    library += ".so";
  return Resolve(directory, library);
}

bool Finish(Context& context, const std::string& baseDirectory, ConfigError& error) {
  ServerConfig& config = context.config;
  // Must come first, since the paths below are resolved against the finished ServerRoot.
  config.serverRoot =
      config.serverRoot.empty() ? baseDirectory : Resolve(baseDirectory, config.serverRoot);
  if (config.listens.empty()) return Fail(error.message, "no Listen directive");
  if (config.documentRoot.empty()) return Fail(error.message, "no DocumentRoot directive");
  config.documentRoot = Resolve(config.serverRoot, config.documentRoot);
  if (!config.errorLog.empty()) config.errorLog = Resolve(config.serverRoot, config.errorLog);
  // Without LoadModulePath this stays empty, not ServerRoot, and a relative library then keeps its
  // bare name, such as "foo.so".
  const std::string moduleDirectory = Resolve(config.serverRoot, context.moduleDirectory);
  for (ModuleDirective& module : config.modules) {
    // Built-in modules keep the library argument exactly as written.
    if (!IsBuiltInModule(module.name))
      module.library = LibraryPath(moduleDirectory, module.library);
  }
  for (AliasDirective& alias : config.aliases)
    alias.target = Resolve(config.serverRoot, alias.target);
  return true;
}

}  // namespace

// Compares case-sensitively, unlike directive names: "ESP" is treated as an external module.
bool IsBuiltInModule(const std::string& name) { return name == "esp" || name == "sslInit"; }

bool ParseConfig(const std::string& text, const std::string& baseDirectory, ServerConfig& config,
                 ConfigError& error) {
  Context context{config, 0, ""};
  std::istringstream lines(text);
  std::string line;
  Args words;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Set before anything can fail, so that each error below carries its line. Blank and comment
    // lines are counted too.
    error.line = number;
    const size_t first = line.find_first_not_of(" \t\r");
    // Skipping comments before SplitLine keeps a stray quote in them from being an error. What
    // remains has at least one word, which words[0] below depends on.
    if (first == std::string::npos || line[first] == '#') continue;
    if (!SplitLine(line, words, error.message)) return false;
    const Directive* directive = nullptr;
    for (const Directive& candidate : Directives()) {
      if (mprStrCmpAnyCase(candidate.name, words[0].c_str()) == 0) directive = &candidate;
    }
    if (directive == nullptr) return Fail(error.message, "unknown directive \"" + words[0] + "\"");
    const Args args(words.begin() + 1, words.end());
    if (args.size() < directive->minArgs || args.size() > directive->maxArgs) {
      return Fail(error.message,
                  std::string(directive->name) + " expects " + std::to_string(directive->minArgs) +
                      (directive->maxArgs > directive->minArgs ? " or more" : "") + " argument(s)");
    }
    context.line = number;
    if (!directive->apply(context, args, error.message)) {
      // The apply functions report only the expectation; the name is put in front here, in the
      // table's spelling rather than the file's.
      error.message = std::string(directive->name) + " " + error.message;
      return false;
    }
  }
  // Finish checks the file as a whole, so its errors must not carry the number of the last line
  // read.
  error.line = 0;
  return Finish(context, baseDirectory, error);
}

bool LoadConfigFile(const std::string& path, ServerConfig& config, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  const size_t slash = path.rfind('/');
  // "conf/a.conf" gives "conf", "/a.conf" keeps the slash and gives "/", and a bare file name
  // gives the current directory.
  const std::string directory =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  ConfigError parseError;
  config.file = path;
  if (ParseConfig(text.str(), directory, config, parseError)) return true;
  // Gives "a.conf:3: message" for a line, or "a.conf: message" when the line is 0.
  error = path + (parseError.line > 0 ? ":" + std::to_string(parseError.line) : "") + ": " +
          parseError.message;
  return false;
}

}  // namespace webserver
