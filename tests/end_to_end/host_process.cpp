/*
 * Lays out a demo root, runs the server in it as a child process and talks HTTP to it. Start must
 * succeed before Get or Send: it reads the child's output through a pipe until the listening line
 * yields port_, which they connect to. Standard error goes to a file that errorText reads. child_
 * serves as both process id and group id, so signals can reach the child alone or its whole group.
 */
#include "host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "osservices/os_services.h"

namespace end_to_end {
namespace {

constexpr const char* kListening = "hjwebserver: listening on 127.0.0.1:";

// Reads the child's output until it says where it listens or ends.
uint16_t ReadPort(int fd) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{fd, POLLIN, 0};
    // Nothing arrived within 200 ms or the wait was interrupted; the loop then checks the deadline
    // again.
    if (poll(&wait, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return 0;
    seen.append(buffer, static_cast<size_t>(n));
    const size_t at = seen.find(kListening);
    // The line end must have arrived too, or a port split over two reads, such as "80" and then
    // "80", would be taken as 80.
    const size_t end = at == std::string::npos ? at : seen.find('\n', at);
    if (end != std::string::npos)
      return static_cast<uint16_t>(std::atoi(seen.c_str() + at + std::strlen(kListening)));
  }
  return 0;
}

}  // namespace

// The process id in the name keeps test processes that run side by side apart. A failed layout is
// only recorded, since a fatal assertion cannot be used in a constructor.
HostProcess::HostProcess() : serviceName_("HJTolbryE2E" + std::to_string(getpid())) {
  const std::string command =
      std::string(DEMO_SCRIPT) + " --layout '" + Root() + "' '" + BUILD_DIR + "' 0 " + serviceName_;
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not lay out " << Root();
  mutex_ = HjCreateNamedMutex(("Global\\" + serviceName_).c_str());
}

HostProcess::~HostProcess() {
  if (child_ > 0) {
    // The negative id kills the whole group, so helpers started by the child go too; waitpid then
    // reaps the child itself.
    kill(-child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  HjCloseNamedMutex(mutex_);
}

std::string HostProcess::Root(const std::string& relative) const {
  return scratch_.Path(relative.empty() ? "demo" : "demo/" + relative);
}

std::string HostProcess::ServicesTree(const std::string& relative) const {
  return Root("pub/Web Services Orlo 64-bit/" + relative);
}

bool HostProcess::Start() {
  int out[2];
  if (pipe(out) != 0) return false;
  const std::string program = Root("bin/hjwebserver");
  const std::string registry = "HJ_REGISTRY_FILE=" + Root("registry.ini");
  const std::string errors = Root("stderr.txt");
  child_ = fork();
  if (child_ == 0) {
    setpgid(0, 0);
    dup2(out[1], STDOUT_FILENO);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    close(out[0]);
    putenv(const_cast<char*>(registry.c_str()));
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers inherited from the test process.
    _exit(127);
  }
  // While the parent held this end open, the read would never see the end of the output when the
  // child dies.
  close(out[1]);
  // Set on both sides of the fork, so the group exists whichever process runs first.
  if (child_ > 0) setpgid(child_, child_);
  port_ = child_ > 0 ? ReadPort(out[0]) : 0;
  close(out[0]);
  if (port_ != 0) return true;
  int status = 0;
  if (child_ > 0 && waitpid(child_, &status, 0) == child_) {
    // A death by signal is told apart by adding 128: SIGKILL, 9, gives 137.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    child_ = -1;
  }
  return false;
}

int HostProcess::Stop(int waitSeconds) {
  if (child_ <= 0) return exitStatus_;
  kill(child_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  int status = 0;
  while (waitpid(child_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitStatus_;
}

// Signal 0 delivers nothing and only tests for existence. Stop leaves child_ set, so processes
// that outlive the child are still found.
bool HostProcess::GroupAlive() const { return child_ > 0 && kill(-child_, 0) == 0; }

std::string HostProcess::errorText() const { return scratch_.ReadFile("demo/stderr.txt"); }

HttpReply HostProcess::Get(const std::string& target, const std::string& headers,
                           std::chrono::milliseconds timeout) const {
  return Send("GET", target, headers, "", timeout);
}

HttpReply HostProcess::Send(const std::string& method, const std::string& target,
                            const std::string& headers, const std::string& body,
                            std::chrono::milliseconds timeout) const {
  HttpTestClient client(port_);
  std::string extra = headers;
  // Appended directly, so each header line the caller passes must end in "\r\n".
  if (method == "POST") extra += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  client.send(RequestText(method, target, extra) + body);
  return client.receive(method == "HEAD", timeout).value_or(HttpReply{});
}

std::string ListFiles(const std::string& folder) {
  std::string names;
  std::error_code ignored;
  // With the error code, a folder that cannot be opened gives an empty string, just like one
  // without files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_regular_file())
      names += std::filesystem::relative(entry.path(), folder).string() + " ";
  }
  return names;
}

}  // namespace end_to_end
