// The batch tool against hostile input and tight memory, as a real process:
// each failure exits 1 with the reader's message on one line and leaves the
// output folder as it was.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "Process.hpp"
#include "RobustnessSupport.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/BmpFile.hpp"
#include "formats/PictureFile.hpp"

namespace {

using namespace robustness;

struct Limits {
  rlim_t addressSpace = RLIM_INFINITY;
  uid_t user = 0;  // non-zero: run as this user
  gid_t group = 0;
  // The program run; another user may not reach the build tree (a clone in
  // root's mode-700 home), so those runs take a copy from a scratch folder.
  std::string program = LINEFINDER_CLI;
};

// Runs the batch tool with the limits applied just before exec.
testprocess::Outcome RunCli(std::vector<std::string> args, const Limits& limits = {}) {
  testprocess::Options o;
  o.addressSpace = limits.addressSpace;
  o.user = limits.user;
  o.group = limits.group;
  return testprocess::Run(limits.program, std::move(args), o);
}

// Every broken file of the reader's table, plus what only a file system can
// offer: a folder and a missing file.
TEST(BatchRobustness, EveryMalformedInputExits1WithItsMessageAndWritesNothing) {
  TScratchFolder dir("batch");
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
    const testprocess::Outcome r = RunCli({c.input, dir / "out.bmp", "binarize"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "linefinder-cli: " + c.message + "\n") << c.name;
  }
  EXPECT_EQ(dir.Names(), before) << "no output and no temporary is left behind";
}

TEST(BatchRobustness, AFailedRunLeavesAnExistingOutputUntouched) {
  TScratchFolder dir("batch");
  const std::string out = dir / "out.bmp";
  SavePictureFile(FromRows({"RGB"}), out);
  const Bytes outBefore = ReadBytes(out);
  WriteBytes(dir / "cut.bmp", bmpmalformed::Cut(EncodeBmp24(FromRows({"RG", "BW"})), 69));
  SavePictureFile(Uniform(1, 65536, clBlack), dir / "tall.bmp");  // lines overflow a vote counter

  EXPECT_EQ(RunCli({dir / "cut.bmp", out, "edges"}).status, 1);
  const testprocess::Outcome r = RunCli({dir / "tall.bmp", out, "binarize", "lines"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "linefinder-cli: lines: Integer overflow\n");
  EXPECT_EQ(ReadBytes(out), outBefore);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"cut.bmp", "out.bmp", "tall.bmp"}));
}

TEST(BatchRobustness, UnreadableInputIsRefused) {
  TScratchFolder dir("batch");
  const std::string locked = dir / "locked.bmp";
  SavePictureFile(FromRows({"RG", "BW"}), locked);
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
  const testprocess::Outcome r = RunCli({locked, dir / "out.bmp", "binarize"}, limits);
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
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  TScratchFolder dir("batch");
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
  const testprocess::Outcome refused =
      RunCli({dir / "promise.bmp", dir / "out.bmp", "edges"}, limits);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "linefinder-cli: " + dir / "promise.bmp" + ": truncated: 55 bytes of 100583934\n");
  const testprocess::Outcome starved =
      RunCli({dir / "rle.bmp", dir / "out.bmp", "binarize"}, limits);
  EXPECT_EQ(starved.status, 1);
  EXPECT_EQ(starved.err, "linefinder-cli: Out of memory\n");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"promise.bmp", "rle.bmp"}));
}

// In a batch, a picture that needs more memory than there is fails alone:
// the pictures before and after it are done.
TEST(BatchRobustness, APictureOutOfMemoryInABatchFailsAlone) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  TScratchFolder dir("batch");
  BmpBuilder rle;
  rle.bits = 8;
  rle.compression = 1;
  rle.width = rle.height = 16384;  // 768 MiB once decoded
  rle.palette = {clWhite};
  rle.pixels = {0, 1};
  WriteBytes(dir / "huge.bmp", rle.Build());
  SavePictureFile(FromRows({"RG", "BW"}), dir / "a.bmp");
  SavePictureFile(FromRows({"R", "G"}), dir / "b.bmp");
  Limits limits;
  limits.addressSpace = rlim_t(256) << 20;
  const testprocess::Outcome r = RunCli({"--out-dir", dir / "out", "--jobs", "1", "edges", "--",
                                         dir / "a.bmp", dir / "huge.bmp", dir / "b.bmp"},
                                        limits);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "linefinder-cli: Out of memory\n");
  const std::string head = "{\"input\":\"" + dir / "huge.bmp" + "\",\"output\":\"" +
                           dir / "out/huge.png" +
                           "\",\"status\":\"failed\",\"commands\":[\"edges\"],\"format\":\"png\","
                           "\"error\":\"Out of memory\"}";
  EXPECT_NE(r.out.find("\n" + head + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  std::size_t ok = 0;
  for (std::size_t at = 0; (at = r.out.find("\"status\":\"ok\"", at)) != std::string::npos; ++at)
    ++ok;
  EXPECT_EQ(ok, 2u) << r.out;
  std::set<std::string> outputs;
  for (const auto& e : fs::directory_iterator(dir.Path() / "out"))
    outputs.insert(e.path().filename());
  EXPECT_EQ(outputs, (std::set<std::string>{"a.png", "b.png"}));
}

// In the sanitizer build LeakSanitizer checks the tool at exit and makes it
// fail when anything leaked, error paths included.
TEST(BatchRobustness, CommandSequencesExitCleanlyUnderTheLeakChecker) {
  if (!kAddressSanitizer) GTEST_SKIP() << "leaks are checked in the sanitizer build";
  TScratchFolder dir("batch");
  TBitmap picture = Uniform(300, 200, clWhite);
  for (int x = 0; x < 300; ++x) picture.SetPixel(x, x * 2 / 3, clBlack);
  SavePictureFile(picture, dir / "in.bmp");
  const testprocess::Outcome ok = RunCli({dir / "in.bmp", dir / "out.bmp", "binarize", "edges",
                                          "lines", "lines", "binarize", "lines", "edges", "lines"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  SavePictureFile(Uniform(1, 65536, clBlack), dir / "tall.bmp");
  const testprocess::Outcome failed =
      RunCli({dir / "tall.bmp", dir / "out2.bmp", "binarize", "lines"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "linefinder-cli: lines: Integer overflow\n") << "and no leak report";
}

}  // namespace
