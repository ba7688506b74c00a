// Child processes of the tests.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// The pointers borrow from the strings, so the texts must outlive the result and stay unchanged.
// The closing null is how execve finds the end of the list.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Polls every 10 ms and collects the child once it has ended. A normal end gives its exit code and
// a signal gives 128 plus its number, so SIGKILL (9) gives 137. -1 means either time ran out or
// waitpid failed. A timeout of 0 still checks once.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
  int out[2], err[2];
  // Both pipe ends close on exec, so the child keeps only the copies that dup2 makes, which do not
  // carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  std::vector<std::string> env;
  for (char** item = environ; *item != nullptr; ++item) env.emplace_back(*item);
  env.insert(env.end(), environment.begin(), environment.end());
  // Built before the fork, so the child allocates nothing between fork and execve. That matters
  // when other threads hold locks at the fork.
  std::vector<char*> args = Pointers(argv), envp = Pointers(env);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // execve does not search PATH, so the first argument must be a usable path.
    execve(args[0], args.data(), envp.data());
    // Reached only if execve failed. _exit skips the parent's exit handlers and buffered output,
    // which the child has copies of.
    _exit(127);
  }
  // While the parent held a write end open, reading would never see the end of the child's output.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && WaitFor(pid_, std::chrono::milliseconds(0)) < 0) {
    kill(pid_, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie.
    WaitFor(pid_, std::chrono::seconds(5));
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // One read can bring several lines, so the buffer is searched first and the rest stays for the
    // next call. An unfinished line also stays there when "" is returned.
    const size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{out_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return "";
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return "";
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

std::string ChildProcess::readAll(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Starts with what readLine had read ahead, which would otherwise be lost.
  std::string text = buffered_;
  buffered_.clear();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{out_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return text;
    char chunk[65536];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
}

void ChildProcess::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const int code = WaitFor(pid_, timeout);
  // The system may reuse the number of a collected process, so it is forgotten here. Later signals
  // do nothing, and started() becomes false.
  if (code >= 0) pid_ = -1;
  return code;
}

std::string ChildProcess::readErrors() {
  std::string text;
  char chunk[4096];
  pollfd ready{err_, POLLIN, 0};
  // Stops after 100 ms without new text, so it also returns when something still holds the pipe
  // open.
  while (err_ >= 0 && poll(&ready, 1, 100) > 0) {
    const ssize_t n = read(err_, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  ChildProcess child(argv);
  CommandResult result;
  if (!child.started()) return result;
  // Output is read before the wait, because a child blocked on a full pipe could not end.
  result.output = child.readAll(timeout);
  result.exitCode = child.wait(std::chrono::seconds(5));
  return result;
}
