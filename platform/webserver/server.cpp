// Wiring of a server: listeners, host, modules, handlers, threads and shutdown.
#include "server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "config_parser.h"
#include "connection_tracker.h"
#include "esp_handler.h"
#include "file_handler.h"
#include "host_settings.h"
#include "io_thread_pool.h"
#include "listener.h"
#include "log_sink.h"
#include "module_loader.h"
#include "module_registry.h"
#include "request_scheduler.h"
#include "session_table.h"
#include "webserver/ma_alias.h"
#include "webserver/ma_host.h"
#include "webserver/ma_module.h"
#include "webserver/ma_server.h"
#include "webserver/mpr_log.h"

namespace webserver {
namespace asio = boost::asio;

// A request that has an abort handler watches its socket for the client going
// away only once it has run for one to two of these periods: a short request
// then costs no wait on the reactor.
constexpr std::chrono::milliseconds kLongRequestWatchPeriod{100};

// Holds what a running server owns. Both timers take the main context of threads, so threads is
// declared before them and, as members are destroyed in reverse, outlives them. Start() fills the
// rest step by step, and unload() takes it down by hand because the order matters there. The
// pointers in services are not owned.
struct Server::State {
  State(const ServerConfig& cfg, const ServerOptions& opts)
      : config(cfg),
        options(opts),
        threads(BaseThreads(cfg), cfg.limits.maxThreads),
        scheduler(cfg.limits.maxThreads, cfg.limits.maxQueuedRequests),
        sweepTimer(threads.mainContext()),
        watchTimer(threads.mainContext()) {}

  // As many threads serve I/O as there are cores (while no request blocks), but
  // never fewer than two, nor more than the requests allowed at once plus one.
  static int BaseThreads(const ServerConfig& cfg) {
    // hardware_concurrency() may return 0 when the count is unknown; the lower bound turns that
    // into 2. With 8 cores and maxThreads 4 the result is min(8, 5) = 5.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(2, std::min(cores, cfg.limits.maxThreads + 1));
  }

  ServerConfig config;
  ServerOptions options;
  IoThreadPool threads;
  RequestScheduler scheduler;
  ConnectionTracker tracker;
  std::atomic<bool> stopping{false};
  std::vector<std::unique_ptr<Listener>> listeners;
  std::unique_ptr<MaHost> host;
  std::unique_ptr<MaServer> maServer;
  std::unique_ptr<ServerContext> context;
  std::unique_ptr<EspHandlerService> espService;
  std::vector<LoadedModule> modules;
  std::vector<MaHandlerService*> services;
  asio::steady_timer sweepTimer;
  asio::steady_timer watchTimer;  // the socket watch of requests that run long
  FILE* logFile = nullptr;

  bool openLog(std::string& error);
  bool bind(std::string& error);
  void createHost();
  bool loadModules(std::string& error);
  bool createHandlers(std::string& error);
  bool startModules(std::string& error);
  void run();
  void scheduleSweep();
  void scheduleWatch();
  void unload();
};

namespace {

std::string AtLine(int line, const std::string& message) {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

}  // namespace

bool Server::State::openLog(std::string& error) {
  if (!config.errorLog.empty()) {
    logFile = std::fopen(config.errorLog.c_str(), "ae");  // close-on-exec
    if (logFile == nullptr) {
      error = "ErrorLog " + config.errorLog + ": " + std::strerror(errno);
      return false;
    }
  }
  SetLogOutput(config.logLevel, logFile);
  return true;
}

// Listeners are created here but started in run(), so an address that cannot be had fails the
// start before any module is loaded. make_address() throws for text that is not a numeric address,
// and the catch turns that into an error with its line.
bool Server::State::bind(std::string& error) {
  for (const ListenDirective& listen : config.listens) {
    try {
      const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(listen.address), listen.port);
      listeners.push_back(std::make_unique<Listener>(threads, endpoint));
    } catch (const std::exception& e) {
      error = AtLine(listen.line, "cannot listen on " + listen.address + ":" +
                                      std::to_string(listen.port) + ": " + e.what());
      return false;
    }
  }
  return true;
}

void Server::State::createHost() {
  const Listener& first = *listeners.front();
  HostSettings settings;
  settings.ipSpec = first.address() + ":" + std::to_string(first.port());
  settings.port = std::to_string(first.port());
  settings.name = config.serverName.empty() ? settings.ipSpec : config.serverName;
  settings.documentRoot = config.documentRoot;
  settings.directoryIndex = config.directoryIndex;
  settings.limits = config.limits;
  settings.sessionTimeoutSeconds = config.timeouts.sessionSeconds;
  host = std::make_unique<MaHost>(settings);
  for (const AliasDirective& alias : config.aliases) {
    host->insertAlias(new MaAlias(alias.prefix.c_str(), alias.target.c_str(), 0));
  }
  maServer = std::make_unique<MaServer>("hjwebserver", host.get());
  context =
      std::make_unique<ServerContext>(ServerContext{*host, config, scheduler, tracker, stopping});
}

bool Server::State::loadModules(std::string& error) {
  for (const ModuleDirective& directive : config.modules) {
    if (directive.name == "esp") {
      if (!espService) espService = std::make_unique<EspHandlerService>();
      continue;
    }
    if (IsBuiltInModule(directive.name)) {
      mprLog(2, "hjwebserver: module %s noted; this server offers no TLS\n",
             directive.name.c_str());
      continue;
    }
    // The entry is added before the load, so that after a failure unload() still hands it to
    // UnloadModules() with whatever was filled in.
    modules.emplace_back();
    if (!LoadModuleLibrary(directive, modules.back(), error)) {
      error = AtLine(directive.line, error);
      return false;
    }
  }
  return true;
}

bool Server::State::createHandlers(std::string& error) {
  for (const HandlerDirective& directive : config.handlers) {
    MaHandlerService* service = ModuleRegistry::Instance().findService(directive.name.c_str());
    if (service == nullptr) {
      error = AtLine(directive.line,
                     "AddHandler: no handler service \"" + directive.name + "\" is loaded");
      return false;
    }
    // newHandler() takes a writable char*, so it gets a copy and the configuration keeps its text
    // as written.
    std::string extensions = directive.extensions;
    MaHandler* handler = service->newHandler(maServer.get(), host.get(), extensions.data());
    if (handler == nullptr) {
      error = AtLine(directive.line,
                     "AddHandler: the service \"" + directive.name + "\" made no handler");
      return false;
    }
    host->addHandler(handler);
    // Several AddHandler lines may name one service; listing it once makes it start and stop once.
    if (std::find(services.begin(), services.end(), service) == services.end())
      services.push_back(service);
  }
  host->addHandler(new FileHandler);
  return true;
}

// Modules start before services. The first module that returns non-zero ends the start-up: no
// later module and no service is started, and Start() unloads.
bool Server::State::startModules(std::string& error) {
  for (LoadedModule& loaded : modules) {
    for (MaModule* module : loaded.modules) {
      if (module->start() != 0) {
        error = "the module " + loaded.name + " did not start";
        return false;
      }
    }
  }
  for (MaHandlerService* service : services) service->start();
  return true;
}

// Comes last in start-up, since from here on pool threads can use the host, its handlers and the
// modules.
void Server::State::run() {
  threads.start();
  for (const auto& listener : listeners) listener->start(*context);
  scheduleSweep();
  scheduleWatch();
}

// Re-arms after the tracker call has returned, so two ticks do not overlap. A cancelled wait
// arrives with ec set. The callback uses this, so the State must outlive the pool's threads.
void Server::State::scheduleWatch() {
  watchTimer.expires_after(kLongRequestWatchPeriod);
  watchTimer.async_wait([this](const boost::system::error_code& ec) {
    if (ec || stopping) return;
    tracker.watchLongRunning();
    scheduleWatch();
  });
}

// Renews itself like scheduleWatch(). Each tick needs the host, which is why stop() ends the
// threads before unload() deletes it.
void Server::State::scheduleSweep() {
  sweepTimer.expires_after(options.sessionSweepIntervalForTest);
  sweepTimer.async_wait([this](const boost::system::error_code& ec) {
    if (ec || stopping) return;
    host->sessionTable().sweep(mprGetTime());
    scheduleSweep();
  });
}

// Everything after the threads are gone, in the order the modules need.
void Server::State::unload() {
  // Services stop in the reverse of their start order. After a failed bind() the list is empty and
  // host is null, and both steps then do nothing.
  for (auto it = services.rbegin(); it != services.rend(); ++it) (*it)->stop();
  services.clear();
  host.reset();  // deletes the handlers while their modules are still loaded
  espService.reset();
  UnloadModules(modules);
  // The log lets go of the file before fclose(), so that a later message cannot reach a closed
  // FILE.
  SetLogOutput(2, nullptr);
  if (logFile != nullptr) std::fclose(logFile);
  logFile = nullptr;
}

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { stop(); }

std::unique_ptr<Server> Server::Start(const ServerConfig& config, const ServerOptions& options,
                                      std::string& error) {
  auto state = std::make_unique<State>(config, options);
  if (!state->openLog(error)) return nullptr;
  if (!state->bind(error)) {
    state->unload();
    return nullptr;
  }
  state->createHost();
  if (!state->loadModules(error) || !state->createHandlers(error) || !state->startModules(error)) {
    state->unload();
    return nullptr;
  }
  // Follows the steps that report failure, so the unload() calls above run before any listener or
  // timer has been started.
  state->run();
  for (const auto& listener : state->listeners) {
    mprLog(2, "hjwebserver: listening on %s:%u\n", listener->address().c_str(), listener->port());
  }
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

bool Server::stop() {
  // Both ways out of stop() leave state_ empty, so a later call, such as the destructor's, ends
  // here.
  if (!state_) return true;
  State& s = *state_;
  // A timer tick that fires during the shutdown sees this and does not re-arm.
  s.stopping = true;
  for (const auto& listener : s.listeners) listener->stop();
  s.tracker.stopIdle();
  // Running requests have half the timeout to end by themselves; then their
  // bodies fail and their handlers are told to stop, so that a stalled upload
  // or a call that waits for ever cannot keep the modules from stopping.
  const std::chrono::milliseconds grace = s.config.timeouts.shutdown / 2;
  // A ShutdownTimeout of 30000 ms gives 15000 ms here and 15000 after the abort. The second wait
  // subtracts grace instead of halving again, so an odd value is used in full: 5 ms splits into 2
  // and 3.
  if (!s.tracker.waitUntilEmpty(grace)) {
    mprLog(2, "hjwebserver: aborting the requests still running\n");
    s.tracker.abortBusy();
  }
  if (!s.tracker.waitUntilEmpty(s.config.timeouts.shutdown - grace)) {
    mprLog(0,
           "hjwebserver: requests still running after the shutdown timeout; modules stay loaded\n");
    s.threads.detach();
    state_.release();  // the running requests still use it
    return false;
  }
  // Expiry callbacks may be module code, so they run while the modules are still loaded and the
  // host exists.
  s.host->sessionTable().destroyAll();
  s.threads.stop();
  s.listeners.clear();
  s.unload();
  state_.reset();
  return true;
}

// Reads state_, so call it before stop(). A port configured as 0 shows as the one the system
// chose.
std::vector<std::string> Server::addresses() const {
  std::vector<std::string> result;
  for (const auto& listener : state_->listeners)
    result.push_back(listener->address() + ":" + std::to_string(listener->port()));
  return result;
}

// at() throws std::out_of_range for an index past the last listener.
uint16_t Server::port(size_t listener) const { return state_->listeners.at(listener)->port(); }

}  // namespace webserver
