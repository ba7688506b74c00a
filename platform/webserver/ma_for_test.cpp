// Hosts and requests for tests of handler modules.
#include "webserver/ma_for_test.h"

#include <stdexcept>

#include "host_settings.h"
#include "memory_channel.h"
#include "request_head.h"

// Builds a real MaHost and MaRequest without a socket. A host gets its settings from the test's
// options, and a request reads its body from a MemoryChannel that also collects the output for
// sent(). The host must outlive the requests made for it.
std::unique_ptr<MaHost> MakeHostForTest(const MaHostOptionsForTest& options) {
  webserver::HostSettings settings;
  settings.name = options.name;
  settings.ipSpec = options.name;
  const size_t colon = options.name.rfind(':');
  settings.port = colon == std::string::npos ? "" : options.name.substr(colon + 1);
  settings.documentRoot = options.documentRoot;
  settings.directoryIndex = "index.html";
  settings.limits = options.limits;
  settings.sessionTimeoutSeconds = options.sessionTimeoutSeconds;
  return std::make_unique<MaHost>(settings);
}

// The request refers to the channel, so the channel is declared first and destroyed last.
struct MaRequestForTest::State {
  explicit State(std::string body) : channel(std::move(body)) {}
  webserver::MemoryChannel channel;
  std::unique_ptr<MaRequest> request;
};

MaRequestForTest::MaRequestForTest(MaHost* host, const std::string& method,
                                   const std::string& target,
                                   const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::string& body)
    : state_(std::make_unique<State>(body)) {
  webserver::RequestHead head;
  head.method = method;
  // Such a target throws, so a test never gets a half-built request.
  head.methodFlags = webserver::MethodFlagsOf(method);
  if (!head.setTarget(target))
    throw std::invalid_argument("the server refuses the target " + target);
  head.fields = fields;
  head.contentLength = static_cast<int64_t>(body.size());
  // Added only for a body, so a bodyless request shows handlers no such field.
  if (!body.empty()) head.fields.emplace_back("Content-Length", std::to_string(body.size()));
  head.remoteAddress = head.localAddress = "127.0.0.1";
  state_->request = std::make_unique<MaRequest>(host, std::move(head), state_->channel);
}

// Defined here because deleting State needs its complete type.
MaRequestForTest::~MaRequestForTest() = default;

MaRequest* MaRequestForTest::request() { return state_->request.get(); }

const std::string& MaRequestForTest::sent() const { return state_->channel.sent; }
