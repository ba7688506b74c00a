/*
 * Start turns configuration text into a running webserver::Server and hands it over inside an
 * InProcessServer; Stop and Port pass straight through to it. A parse failure and a failed start
 * both return null, with the reason in error.
 */
#include "support/in_process_server.h"

#include "config_parser.h"
#include "server.h"

namespace hj::support {

// Defined here so that the header needs none of the web server's types.
struct InProcessServer::State {
  std::unique_ptr<webserver::Server> server;
};

InProcessServer::InProcessServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defaulted here because unique_ptr can delete State only where the type is complete.
InProcessServer::~InProcessServer() = default;

std::unique_ptr<InProcessServer> InProcessServer::Start(
    const std::string& configText, const std::string& baseDirectory, std::string& error,
    std::chrono::milliseconds sessionSweepInterval) {
  webserver::ServerConfig config;
  webserver::ConfigError parseError;
  if (!webserver::ParseConfig(configText, baseDirectory, config, parseError)) {
    error = std::to_string(parseError.line) + ": " + parseError.message;
    return nullptr;
  }
  webserver::ServerOptions options;
  options.sessionSweepIntervalForTest = sessionSweepInterval;
  auto state = std::make_unique<State>();
  state->server = webserver::Server::Start(config, options, error);
  if (!state->server) return nullptr;
  // make_unique can't reach the private constructor, hence the plain new.
  return std::unique_ptr<InProcessServer>(new InProcessServer(std::move(state)));
}

bool InProcessServer::Stop() { return state_->server->stop(); }

uint16_t InProcessServer::Port(size_t listener) const { return state_->server->port(listener); }

}  // namespace hj::support
