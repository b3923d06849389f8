#pragma once
// Runs a program as the tests need it: arguments, standard input from a file,
// standard output captured, thrown away, on a full device or into a closed
// pipe, standard error captured or on a terminal, limits and a user applied
// just before exec. Start() returns while it runs (to signal it), Wait() ends
// it; Run() does both. The test programs start no threads of their own, so
// fork is safe.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.hpp"

extern char** environ;

namespace testprocess {

enum class Stdout { Captured, Null, Full, ClosedPipe };

struct Options {
  std::string stdinFile;  // empty: /dev/null
  Stdout to = Stdout::Captured;
  bool stderrOnTerminal = false;  // a pseudo-terminal; `err` is what it received
  rlim_t addressSpace = RLIM_INFINITY;
  // The largest file the program may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored: a write past it fails with EFBIG, as on a full disk. The
  // captured standard output and error count too.
  rlim_t fileSize = RLIM_INFINITY;
  uid_t user = 0;  // non-zero: run as this user and group
  gid_t group = 0;
  std::vector<std::string> env;  // "NAME=VALUE", replacing any NAME inherited
};

struct Outcome {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it, or 0
  std::string out, err;
};

class Child {
public:
  Child(const std::string& program, std::vector<std::string> args, const Options& o = {}) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = o.env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      bool replaced = false;
      for (const std::string& mine : o.env)
        replaced = replaced || entry.rfind(mine.substr(0, mine.find('=') + 1), 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    char outTemplate[] = "/tmp/linefinder-test-out-XXXXXX";
    char errTemplate[] = "/tmp/linefinder-test-err-XXXXXX";
    const int outFd = mkstemp(outTemplate), errFd = mkstemp(errTemplate);
    if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp");
    outPath_ = outTemplate;
    errPath_ = errTemplate;
    int pipeEnds[2] = {-1, -1};
    if (o.to == Stdout::ClosedPipe) {
      if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
      // The reader is gone before the child exists: closed after the fork, it
      // could still be open when a busy machine lets the child write first,
      // and a small output would then fit the pipe and succeed.
      close(pipeEnds[0]);
      pipeEnds[0] = -1;
    }

    auto inChild = [&] {
      const int in = open(o.stdinFile.empty() ? "/dev/null" : o.stdinFile.c_str(), O_RDONLY);
      int out = outFd;
      if (o.to == Stdout::Null) out = open("/dev/null", O_WRONLY);
      if (o.to == Stdout::Full) out = open("/dev/full", O_WRONLY);
      if (o.to == Stdout::ClosedPipe) out = pipeEnds[1];
      if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(120);
      if (!o.stderrOnTerminal && dup2(errFd, 2) < 0) _exit(120);
      if (o.addressSpace != RLIM_INFINITY) {
        const rlimit as{o.addressSpace, o.addressSpace};
        if (setrlimit(RLIMIT_AS, &as) != 0) _exit(121);
      }
      if (o.fileSize != RLIM_INFINITY) {
        const rlimit fsize{o.fileSize, o.fileSize};
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(121);
      }
      if (o.user != 0 &&
          (setgroups(0, nullptr) != 0 || setgid(o.group) != 0 || setuid(o.user) != 0))
        _exit(122);
      execve(argv[0], argv.data(), envp.data());
      _exit(123);
    };
    if (o.stderrOnTerminal) {
      pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
      // forkpty makes the terminal every standard stream; 0 and 1 are set again.
    } else {
      pid_ = fork();
    }
    if (pid_ == 0) inChild();
    if (pid_ < 0) throw std::runtime_error("fork");
    close(outFd);
    close(errFd);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const { kill(pid_, signal); }

  Outcome Wait() {
    Outcome r;
    std::string received;
    if (terminal_ >= 0) {
      char buf[4096];
      for (;;) {
        const ssize_t n = read(terminal_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child's side is closed
        received.append(buf, std::size_t(n));
      }
      close(terminal_);
      terminal_ = -1;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = ReadText(outPath_);
    r.err = received.empty() ? ReadText(errPath_) : received;
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
    return r;
  }

private:
  pid_t pid_ = -1;
  int terminal_ = -1;
  std::string outPath_, errPath_;
};

inline Outcome Run(const std::string& program, std::vector<std::string> args,
                   const Options& o = {}) {
  Child child(program, std::move(args), o);
  return child.Wait();
}

}  // namespace testprocess
