// Outputs that are no regular files: a character device or a named pipe is
// written into, as cp writes to one, and stays what it was; a socket or a
// block device is refused before any work. Every node is the test's own, in
// its folder, never the machine's /dev/null.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "CliSupport.hpp"
#include "FileNodes.hpp"

namespace {

using namespace clitest;
using namespace std::chrono_literals;

struct NodeState {
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const NodeState&) const = default;
};

void PrintTo(const NodeState& s, std::ostream* os) {
  *os << "mode " << std::oct << s.mode << std::dec << ", device " << s.device << ", inode "
      << s.inode;
}

NodeState StateOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_mode, st.st_rdev, st.st_ino};
}

// The usual way to keep only the printed lines, against the test's own copy of
// /dev/null: the tables are printed, the node stays that device with its mode,
// and no file is made beside it, also when OUTPUT and the votes picture both
// go there, in either form of the tool.
TEST_F(Cli, OutputsIntoACharacterDeviceKeepItADevice) {
  const std::string in = Save("in.bmp", Lines());
  const std::string null = Path("null");
  fs::create_directories(Path("out"));
  fs::create_directories(Path("votes"));
  for (const std::string& node : {null, Path("out/in.png"), Path("votes/in.png")})
    if (const std::string why = testnodes::MakeNode(node, S_IFCHR); !why.empty())
      GTEST_SKIP() << node << ": " << why;
  const std::string table = TableOf(EdgesCommand(Lines()));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string out;  // empty: the batch's manifest line, looked at only for its status
  };
  const Case cases[] = {
      {"OUTPUT", {in, null, "edges", "lines"}, table},
      {"OUTPUT and votes", {"--votes", null, in, null, "edges", "lines"}, table},
      {"votes beside a file", {"--votes", null, in, Path("new.png"), "edges", "lines"}, table},
      {"batch output and votes",
       {"--out-dir", Path("out"), "--votes-dir", Path("votes"), "edges", "lines", "--", in},
       ""},
  };
  std::vector<NodeState> before;
  for (const std::string& node : {null, Path("out/in.png"), Path("votes/in.png")})
    before.push_back(StateOf(node));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.out.empty())
      EXPECT_NE(r.out.find("\"status\":\"ok\""), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out, c.out);
    std::vector<NodeState> after;
    for (const std::string& node : {null, Path("out/in.png"), Path("votes/in.png")})
      after.push_back(StateOf(node));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(S_ISCHR(after[0].mode));
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "new.png", "null", "out", "votes"}));
  EXPECT_EQ(Files("out"), std::vector<std::string>{"in.png"});
  EXPECT_EQ(Files("votes"), std::vector<std::string>{"in.png"});
  EXPECT_EQ(LoadPictureFile(Path("new.png")), LinesCommand(EdgesCommand(Lines())));
}

// A named pipe as OUTPUT or as a batch's votes picture: the tool waits for its
// reader, which gets exactly the picture's file, and the pipe stays a pipe.
TEST_F(Cli, OutputsIntoANamedPipeReachItsReader) {
  const std::string in = Save("in.bmp", Lines());
  fs::create_directories(Path("votes"));
  const std::string pipe = Path("pipe.png"), votes = Path("votes/in.png");
  ASSERT_EQ(testnodes::MakeNode(pipe, S_IFIFO), "");
  ASSERT_EQ(testnodes::MakeNode(votes, S_IFIFO), "");
  THoughCounter counter;
  const TBitmap edges = EdgesCommand(Lines());
  LinesCommand(edges, nullptr, kLinesToDraw, &counter);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string pipe;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"OUTPUT", {in, pipe, "edges"}, pipe, EncodePictureFile(edges, pipe)},
      {"batch votes",
       {"--out-dir", Path("out"), "--votes-dir", Path("votes"), "edges", "lines", "--", in},
       votes,
       EncodePictureFile(HoughVotesPicture(counter), votes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeState before = StateOf(c.pipe);
    testprocess::Child reader("/bin/sh", {"-c", "cat \"$0\" > \"$1\"", c.pipe, Path("got")});
    testprocess::Child tool(LINEFINDER_CLI, c.args);
    ASSERT_TRUE(EndsWithin(tool, 30s)) << "the tool never finished writing into the pipe";
    const Outcome r = tool.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    // A pipe replaced would leave its reader waiting for ever (its destructor
    // then ends it), so it is looked at first.
    ASSERT_EQ(StateOf(c.pipe), before);
    EXPECT_TRUE(S_ISFIFO(before.mode));
    EXPECT_EQ(reader.Wait().status, 0);
    EXPECT_EQ(ReadBytes(Path("got")), c.bytes);
    fs::remove(Path("got"));
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "out", "pipe.png", "votes"}));
  EXPECT_EQ(Files("votes"), std::vector<std::string>{"in.png"});
}

// A socket or a block device where a picture would be written is a usage
// error naming the file and what it is, before any work: the INPUT is never
// read (here it doesn't exist, which would fail with status 1), nothing is
// written and the node stays.
TEST_F(Cli, OutputsIntoASocketOrABlockDeviceAreRefusedBeforeAnyWork) {
  const std::string missing = Path("missing.bmp");
  fs::create_directories(Path("out"));
  fs::create_directories(Path("votes"));
  const std::string socket = Path("socket.png"), disk = Path("disk.png");
  ASSERT_EQ(testnodes::MakeNode(socket, S_IFSOCK), "");
  ASSERT_EQ(testnodes::MakeNode(Path("out/missing.png"), S_IFSOCK), "");
  const std::string noBlock = testnodes::MakeNode(disk, S_IFBLK);
  if (noBlock.empty()) {
    ASSERT_EQ(testnodes::MakeNode(Path("votes/missing.png"), S_IFBLK), "");
  }
  const auto refused = [](const std::string& path, const std::string& kind) {
    return "linefinder-cli: " + path + ": " + kind +
           "; only a regular file, a character device or a named pipe is written to\n" + kTryHelp;
  };
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
    bool needsBlock;
  };
  const Case cases[] = {
      {"OUTPUT", {missing, socket, "edges"}, refused(socket, "a socket"), false},
      {"votes",
       {"--votes", socket, missing, Path("o.png"), "lines"},
       refused(socket, "a socket"),
       false},
      {"batch output",
       {"--out-dir", Path("out"), "edges", "--", missing},
       refused(Path("out/missing.png"), "a socket"),
       false},
      {"manifest",
       {"--manifest", socket, "--out-dir", Path("o"), "edges", "--", missing},
       refused(socket, "a socket"),
       false},
      {"OUTPUT", {missing, disk, "edges"}, refused(disk, "a block device"), true},
      {"batch votes",
       {"--out-dir", Path("o"), "--votes-dir", Path("votes"), "lines", "--", missing},
       refused(Path("votes/missing.png"), "a block device"),
       true},
  };
  const std::vector<std::string> files = Files();
  for (const Case& c : cases) {
    if (c.needsBlock && !noBlock.empty()) continue;
    SCOPED_TRACE(c.name);
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Files(), files);
  }
  EXPECT_TRUE(S_ISSOCK(StateOf(socket).mode));
  EXPECT_TRUE(S_ISSOCK(StateOf(Path("out/missing.png")).mode));
  if (!noBlock.empty()) GTEST_SKIP() << "no block device made: " << noBlock;
  EXPECT_TRUE(S_ISBLK(StateOf(disk).mode));
  EXPECT_TRUE(S_ISBLK(StateOf(Path("votes/missing.png")).mode));
}

}  // namespace
