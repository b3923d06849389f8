// The batch tool against hostile input and tight memory, as a real process:
// each failure exits 1 with the reader's message on one line and leaves the
// output folder as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "RobustnessSupport.hpp"
#include "commands/ImageCommands.hpp"
#include "platform/BmpFile.hpp"

namespace {

using namespace robustness;

struct Outcome {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string err;
};

struct Limits {
  rlim_t addressSpace = RLIM_INFINITY;
  uid_t user = 0;  // non-zero: run as this user
  gid_t group = 0;
  // The program run; another user may not reach the build tree (a clone in
  // root's mode-700 home), so those runs take a copy from a scratch folder.
  std::string program = LINEFINDER_CLI;
};

// Runs the batch tool in a forked child, with the limits applied just before
// exec. The test process has no threads of its own, so fork is safe here.
Outcome RunCli(std::vector<std::string> args, const Limits& limits = {}) {
  args.insert(args.begin(), limits.program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errPath = (fs::temp_directory_path() /
                               ("linefinder-stderr-" + std::to_string(getpid()))).string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (devnull < 0 || err < 0 || dup2(devnull, 1) < 0 || dup2(err, 2) < 0) _exit(120);
    if (limits.addressSpace != RLIM_INFINITY) {
      const rlimit as{limits.addressSpace, limits.addressSpace};
      if (setrlimit(RLIMIT_AS, &as) != 0) _exit(121);
    }
    if (limits.user != 0 && (setgroups(0, nullptr) != 0 || setgid(limits.group) != 0 ||
                             setuid(limits.user) != 0))
      _exit(122);
    execv(argv[0], argv.data());
    _exit(123);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
  const Bytes err = ReadBytes(errPath);
  r.err.assign(err.begin(), err.end());
  unlink(errPath.c_str());
  return r;
}

// Every broken file of the reader's table, plus what only a file system can
// offer: a folder and a missing file.
TEST(BatchRobustness, EveryMalformedInputExits1WithItsMessageAndWritesNothing) {
  ScratchDir dir("batch");
  struct Case {
    std::string name, input, message;
  };
  std::vector<Case> cases;
  for (const Malformed& m : bmpmalformed::MalformedBmpFiles()) {
    const std::string input = dir / (m.name + ".bmp");
    WriteBytes(input, m.file);
    cases.push_back({m.name, input, MessageForAnyReader(m, input)});
  }
  fs::create_directory(dir / "folder.bmp");
  cases.push_back({"Directory", dir / "folder.bmp", dir / "folder.bmp" + ": Is a directory"});
  cases.push_back(
      {"Missing", dir / "missing.bmp", dir / "missing.bmp" + ": No such file or directory"});

  const std::set<std::string> before = dir.Names();
  for (const Case& c : cases) {
    const Outcome r = RunCli({c.input, dir / "out.bmp", "binarize"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "linefinder-cli: " + c.message + "\n") << c.name;
  }
  EXPECT_EQ(dir.Names(), before) << "no output and no temporary is left behind";
}

TEST(BatchRobustness, AFailedRunLeavesAnExistingOutputUntouched) {
  ScratchDir dir("batch");
  const std::string out = dir / "out.bmp";
  SaveBmpFile(FromRows({"RGB"}), out);
  const Bytes outBefore = ReadBytes(out);
  WriteBytes(dir / "cut.bmp", bmpmalformed::Cut(EncodeBmp24(FromRows({"RG", "BW"})), 69));
  SaveBmpFile(Uniform(1, 65536, clBlack), dir / "tall.bmp");  // lines overflow a vote counter

  EXPECT_EQ(RunCli({dir / "cut.bmp", out, "edges"}).status, 1);
  const Outcome r = RunCli({dir / "tall.bmp", out, "binarize", "lines"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "linefinder-cli: lines: Integer overflow\n");
  EXPECT_EQ(ReadBytes(out), outBefore);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"cut.bmp", "out.bmp", "tall.bmp"}));
}

TEST(BatchRobustness, UnreadableInputIsRefused) {
  ScratchDir dir("batch");
  const std::string locked = dir / "locked.bmp";
  SaveBmpFile(FromRows({"RG", "BW"}), locked);
  chmod(locked.c_str(), 0);
  Limits limits;
  if (geteuid() == 0) {
    // Root reads any file: run the tool as an ordinary user instead.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "root reads any file and there is no user 'nobody'";
    limits.user = nobody->pw_uid;
    limits.group = nobody->pw_gid;
    chmod(dir.Path().c_str(), 0755);
    limits.program = dir / "linefinder-cli";
    fs::copy_file(LINEFINDER_CLI, limits.program);
    chmod(limits.program.c_str(), 0755);
  }
  const Outcome r = RunCli({locked, dir / "out.bmp", "binarize"}, limits);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "linefinder-cli: " + locked + ": Permission denied\n");
  std::set<std::string> expected{"locked.bmp"};
  if (limits.user != 0) expected.insert("linefinder-cli");
  EXPECT_EQ(dir.Names(), expected);
}

// Under a 256 MiB address space: a header promising 5790 x 5790 pixels (100 MB
// of pixel data) followed by one byte is refused from its size alone, while a
// few bytes of RLE that really describe a picture too large for the limit
// fail for want of memory, which shows the limit is in force.
TEST(BatchRobustness, HugePromisesUnderAMemoryLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  ScratchDir dir("batch");
  BmpBuilder promise;
  promise.width = promise.height = 5790;
  promise.pixels = {0};
  WriteBytes(dir / "promise.bmp", promise.Build());
  BmpBuilder rle;
  rle.bits = 8;
  rle.compression = 1;
  rle.width = rle.height = 16384;  // 768 MiB once decoded
  rle.palette = {clWhite};
  rle.pixels = {0, 1};  // end of bitmap: every pixel is entry 0
  WriteBytes(dir / "rle.bmp", rle.Build());

  Limits limits;
  limits.addressSpace = rlim_t(256) << 20;
  const Outcome refused = RunCli({dir / "promise.bmp", dir / "out.bmp", "edges"}, limits);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "linefinder-cli: " + dir / "promise.bmp" + ": truncated: 55 bytes of 100583934\n");
  const Outcome starved = RunCli({dir / "rle.bmp", dir / "out.bmp", "binarize"}, limits);
  EXPECT_EQ(starved.status, 1);
  EXPECT_EQ(starved.err, "linefinder-cli: Out of memory\n");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"promise.bmp", "rle.bmp"}));
}

// In the sanitizer build LeakSanitizer checks the tool at exit and makes it
// fail when anything leaked, error paths included.
TEST(BatchRobustness, CommandSequencesExitCleanlyUnderTheLeakChecker) {
  if (!kAddressSanitizer) GTEST_SKIP() << "leaks are checked in the sanitizer build";
  ScratchDir dir("batch");
  TBitmap picture = Uniform(300, 200, clWhite);
  for (int x = 0; x < 300; ++x) picture.SetPixel(x, x * 2 / 3, clBlack);
  SaveBmpFile(picture, dir / "in.bmp");
  const Outcome ok = RunCli({dir / "in.bmp", dir / "out.bmp", "binarize", "edges", "lines",
                                  "lines", "binarize", "lines", "edges", "lines"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  SaveBmpFile(Uniform(1, 65536, clBlack), dir / "tall.bmp");
  const Outcome failed = RunCli({dir / "tall.bmp", dir / "out2.bmp", "binarize", "lines"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "linefinder-cli: lines: Integer overflow\n") << "and no leak report";
}

}  // namespace
