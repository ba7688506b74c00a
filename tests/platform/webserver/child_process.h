// Child processes for the tests: curl runs and the hjwebserver program. Every wait
// is bounded; a child still running at destruction is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct CommandResult {
  int exitCode = -1;   // -1 when it did not end in time or could not start
  std::string output;  // standard output
};

// Runs a program (no shell) and collects its standard output.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

class ChildProcess {
 public:
  // Starts the program with standard output and error on pipes.
  ChildProcess(const std::vector<std::string>& argv,
               const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of standard output, or "" when none came in time.
  std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Standard output until the child closes it, or until the time runs out.
  std::string readAll(std::chrono::milliseconds timeout);
  void signal(int number);
  // The exit code, or -1 when it did not end in time.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string readErrors();  // what is left on standard error (after wait)

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string buffered_;
};
