// One picture through the commands: their meaning, values, tables, wrong
// arguments, failures and how results are written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "CliSupport.hpp"
#include "cli/Names.hpp"

namespace {

using namespace clitest;

// Each case runs its commands on in.bmp and compares the written picture with BinarizeCommand,
// EdgesCommand or LinesCommand applied to the same picture. The chains show that binarize and
// edges each start again from the loaded picture, while lines works on the picture the command
// before it left.
TEST_F(Cli, CommandsHaveTheWindowsMeaning) {
  const std::string in = Save("in.bmp", Lines());
  struct Case {
    std::vector<std::string> commands;
    TBitmap expected;
  };
  // The expected pictures come from a second Lines() built here, so the comparison relies on every
  // call to Lines() giving an equal picture.
  const TBitmap source = Lines();
  const Case cases[] = {
      {{"binarize"}, BinarizeCommand(source)},
      {{"edges"}, EdgesCommand(source)},
      {{"edges", "binarize"}, BinarizeCommand(source)},  // both start from the loaded picture
      {{"binarize", "edges"}, EdgesCommand(source)},
      {{"edges", "lines"}, LinesCommand(EdgesCommand(source))},
      {{"lines", "lines"}, LinesCommand(LinesCommand(source))},
  };
  for (const Case& c : cases) {
    // INPUT and OUTPUT come first and the commands follow in the case's order, so the order in the
    // case is the order the chain runs.
    std::vector<std::string> args{in, Path("out.bmp")};
    args.insert(args.end(), c.commands.begin(), c.commands.end());
    const Outcome r = Exec(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // A run that succeeds writes nothing at all to standard error, not even a notice.
    EXPECT_EQ(r.err, "");
    // The result is read back from the file, so each case also covers the BMP write and load, not
    // just the command.
    EXPECT_EQ(LoadPictureFile(Path("out.bmp")), c.expected) << c.commands.front();
  }
}

// A lines command prints its own table each time it runs, and binarize prints nothing. So the
// output must be the table of the loaded picture followed directly by the table of the binarized
// one.
TEST_F(Cli, LinesPrintsOneTablePerCommand) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = Exec({in, Path("out.bmp"), "lines", "binarize", "lines"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string table = TableOf(Lines());
  EXPECT_EQ(r.out, table + TableOf(BinarizeCommand(Lines())));
  // The strongest line is the full row y = 10: step 512, distance 10, 200 votes.
  EXPECT_EQ(r.out.substr(0, table.find('\n', 28) + 1),
            "step\tdegrees\tdistance\tvotes\n512\t90.00000000\t10\t200\n");
}

// Every wrong argument must give exit status 2, exactly two lines on standard error (the reason,
// then kTryHelp), nothing on standard output and no file written.
TEST_F(Cli, WrongArgumentsGiveTheirReasonAndAPointerToHelpWithStatus2) {
  const std::string in = Save("in.bmp", Lines());
  // The cases are: no arguments, INPUT alone, an unknown command, and an option placed after a
  // command.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {in},
                                               {in, Path("out.bmp"), "sharpen"},
                                               {in, Path("out.bmp"), "binarize", "--edges"}}) {
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 2);
    // Two newlines means one reason line and one help line, so the reason itself must never span
    // lines.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n" + kTryHelp)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Files() naming only in.bmp after all four refused runs shows that none of them created an
  // output.
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
  const Outcome help = Exec({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with a start position of 0 can only match at the front, so comparing its result with 0
  // tests that the help starts with the usage line.
  EXPECT_EQ(help.out.rfind("usage: linefinder-cli [OPTION...] INPUT OUTPUT [COMMAND...]\n", 0), 0u);
  EXPECT_NE(help.out.find("--out-dir DIR"), std::string::npos);
  // --version wherever it stands among the options, as --help.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--out-dir", "x", "--version", "edges", "--"}}) {
    const Outcome version = Exec(args);
    EXPECT_EQ(version.status, 0);
    // LINEFINDER_VERSION is joined to the literals at compile time, so the line must match the
    // built version exactly.
    EXPECT_EQ(version.out, "linefinder-cli " LINEFINDER_VERSION "\n");
  }
}

// With no command the picture is written as it was read, in the format the
// output's name asks for.
TEST_F(Cli, NoCommandConverts) {
  const TBitmap source = Lines();
  const std::string in = Save("in.bmp", source);
  const Outcome r = Exec({in, Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Bytes 1 to 3 of a PNG signature spell "PNG", so this checks that the file really is PNG and
  // not BMP under a PNG name.
  EXPECT_EQ(ReadText(Path("out.png")).substr(1, 3), "PNG");
  EXPECT_EQ(LoadPictureFile(Path("out.png")), source);
  const Outcome back = Exec({Path("out.png"), Path("back.bmp")});
  ASSERT_EQ(back.status, 0) << back.err;
  // Converting the PNG back must reproduce in.bmp byte for byte. That holds only if neither
  // conversion loses anything and the program writes BMP the same way the saved input was written.
  EXPECT_EQ(ReadText(Path("back.bmp")), ReadText(in));
}

// A name whose suffix asks for a format that isn't written is a wrong
// argument, found before the input is even read.
TEST_F(Cli, AnOutputNameOfAFormatNotWrittenIsRefusedBeforeAnyWork) {
  const std::string in = Save("in.bmp", Lines());
  struct Case {
    std::vector<std::string> args;
    std::string refused;
  };
  // The second case names a missing input with an upper-case .TIF output. Status 2 rather than the
  // missing file's status 1 shows that the name is checked first and that the suffix is matched
  // without regard to case.
  const Case cases[] = {
      {{in, Path("out.gif"), "edges"}, Path("out.gif")},
      {{Path("missing.bmp"), Path("OUT.TIF")}, Path("OUT.TIF")},
      {{"--votes", Path("votes.webp"), in, Path("out.png"), "lines"}, Path("votes.webp")},
  };
  for (const Case& c : cases) {
    // The expected reason is taken from WriteNameProblem itself, so the test pins down where the
    // message comes from, not its wording.
    const std::string problem = WriteNameProblem(c.refused);
    ASSERT_FALSE(problem.empty()) << c.refused;
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, 2) << c.refused;
    EXPECT_EQ(r.err, "linefinder-cli: " + problem + "\n" + kTryHelp);
  }
  // Even the --votes case writes neither picture, because the refusal comes before any work.
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
  // A JPEG name is one of the formats written.
  ASSERT_EQ(Exec({in, Path("out.jpg"), "binarize"}).status, 0);
  // Only the width is compared, because JPEG is lossy and the pixels need not match.
  EXPECT_EQ(LoadPictureFile(Path("out.jpg")).Width(), Lines().Width());
}

// Each failure must exit with status 1 and exactly one line on standard error, and must leave no
// out.bmp behind.
TEST_F(Cli, FailuresExit1WithOneLineAndWriteNothing) {
  const std::string broken = Path("broken.bmp");
  WriteText(broken, "BM not really");
  // The lines command on this 1 by 65536 picture must fail with an Integer overflow message naming
  // the command instead of the file.
  const std::string tall = Save("tall.bmp", Uniform(1, 65536, clBlack));
  struct Case {
    std::string input;
    std::string command;
    std::string starts;  // what the one line begins with
  };
  const Case cases[] = {
      {Path("missing.bmp"), "binarize", "linefinder-cli: " + Path("missing.bmp") + ": "},
      {broken, "edges", "linefinder-cli: " + broken + ": "},
      {tall, "lines", "linefinder-cli: lines: Integer overflow"},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec({c.input, Path("out.bmp"), c.command});
    EXPECT_EQ(r.status, 1) << c.input;
    // Only the start of the line is fixed, because the rest comes from the loader or the system
    // and can vary.
    EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.bmp")));
  }
  // Only the two files made by the test remain: the failed runs left out.bmp and every other
  // output unwritten.
  EXPECT_EQ(Files(), (std::vector<std::string>{"broken.bmp", "tall.bmp"}));
}

// The output names the input itself, so the input must be fully read before the result replaces
// it. Files() also shows that the replacement leaves no other file beside it.
TEST_F(Cli, CanWriteOverItsInput) {
  const std::string in = Save("in.bmp", Lines());
  const Outcome r = Exec({in, in, "binarize"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LoadPictureFile(in), BinarizeCommand(Lines()));
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

// The folder does not exist, so the write fails. The line starts with the output's name, and the
// reason that follows is not fixed.
TEST_F(Cli, AnOutputThatCannotBeWrittenIsAFailure) {
  const std::string in = Save("in.bmp", Lines());
  const std::string out = Path("no-such-folder/out.bmp");
  const Outcome r = Exec({in, out, "binarize"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("linefinder-cli: " + out + ": ", 0), 0u) << r.err;
}

// The votes picture is renamed after OUTPUT: one that would replace the
// INPUT or OUTPUT, under any name of that file, is refused and nothing is
// touched. OUTPUT may still be INPUT.
TEST_F(Cli, AVotesPictureThatWouldReplaceTheInputOrTheOutputIsRefused) {
  // link.png points at in.png, and the empty folder sub lets "sub/../out.png" name the same file
  // as "./out.png". This checks that names are compared as the files they reach, not as text.
  const std::string in = Save("in.png", Lines());
  const std::string bytes = ReadText(in);
  fs::create_directory(Path("sub"));
  fs::create_symlink(in, Path("link.png"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string problem;  // empty: done
  };
  // The one accepted case must stay last: it replaces in.png, and every refused case before it
  // checks that in.png still holds its original bytes and that v.png does not exist.
  const Case cases[] = {
      {"votes are the input",
       {"--votes", in, in, Path("out.png"), "lines=1"},
       "the votes picture " + in + " would replace the INPUT '" + in + "'"},
      {"votes are the input through a link",
       {"--votes", Path("link.png"), in, Path("out.png"), "lines=1"},
       "the votes picture " + Path("link.png") + " would replace the INPUT '" + in + "'"},
      {"votes are the new output",
       {"--votes", Path("out.png"), in, Path("out.png"), "lines=1"},
       "the votes picture " + Path("out.png") + " would replace the OUTPUT " + Path("out.png")},
      {"votes are the new output by another path",
       {"--votes", Path("sub/../out.png"), in, Path("./out.png"), "lines=1"},
       "the votes picture " + Path("sub/../out.png") + " would replace the OUTPUT " +
           Path("./out.png")},
      {"output in place of the input", {"--votes", Path("v.png"), in, in, "lines=1"}, ""},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec(c.args);
    // An empty problem marks a run that must succeed. Here OUTPUT is INPUT, so in.png ends up
    // holding the lines=1 result and the votes picture is written as v.png.
    if (c.problem.empty()) {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
      EXPECT_EQ(LoadPictureFile(in), LinesCommand(Lines(), nullptr, 1)) << c.name;
      EXPECT_TRUE(fs::exists(Path("v.png"))) << c.name;
      continue;
    }
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, "linefinder-cli: " + c.problem + "\n" + kTryHelp) << c.name;
    EXPECT_EQ(ReadText(in), bytes) << c.name;
    // sub and link.png are the test's own, so this shows that no refused run created out.png or
    // any votes picture.
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.png", "link.png", "sub"})) << c.name;
  }
}

// Both cases ask for a votes picture next to the table and the output picture. Whichever result
// fails to write, no picture may be left behind.
TEST_F(Cli, AFailedWriteOfAnyResultIsAFailureAndWritesNoOtherFile) {
  const std::string in = Save("in.bmp", Lines());
  // A folder named folder.bmp cannot be replaced by a picture, so writing the output over it
  // fails.
  ASSERT_TRUE(fs::create_directory(Path("folder.bmp")));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // This sets how the run's standard output is connected; Full makes the table's write fail.
    Stdout to;
    std::string starts;  // what the one line begins with
  };
  const Case cases[] = {
      {"table onto a full device",
       {"--votes", Path("votes.png"), in, Path("out.bmp"), "lines"},
       Stdout::Full,
       "linefinder-cli: standard output: "},
      {"picture over a folder",
       {"--votes", Path("votes.png"), in, Path("folder.bmp"), "lines"},
       Stdout::Captured,
       "linefinder-cli: " + Path("folder.bmp") + ": "},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec(c.args, "", c.to);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    // Neither votes.png nor out.bmp exists after either failure. A table that fails to print
    // leaves no pictures, and a failed output leaves no votes picture.
    EXPECT_EQ(Files(), (std::vector<std::string>{"folder.bmp", "in.bmp"})) << c.name;
  }
}

// A regular file replaced keeps its mode but never a set-ID or sticky bit; a
// symbolic link replaced gives the new file a new file's mode, not that of
// the link's target, which stays as it was.
TEST_F(Cli, APictureItReplacesKeepsItsPermissionsButNoSpecialBits) {
  // umask can only be read by setting it, so the test sets it to 0, keeps the old value it
  // returns, and restores it on the next line.
  const mode_t umask = ::umask(0);
  ::umask(umask);
  // This is the mode a newly created file gets. For example, a umask of 022 gives 0666 & ~022 =
  // 0644.
  const mode_t fresh = 0666 & ~umask;
  struct Case {
    std::string name;
    mode_t mode;  // of the file replaced, or of the link's target
    bool link;
    mode_t expected;
  };
  // For the regular files, 06755 becomes 0755 and 01777 becomes 0777: the permission bits are kept
  // and the set-ID and sticky bits are dropped.
  const Case cases[] = {
      {"private file", 0600, false, 0600},
      {"set-ID file", 06755, false, 0755},
      {"sticky world-writable file", 01777, false, 0777},
      {"link to a set-ID world-writable file", 06777, true, fresh},
      {"link to a private file", 0600, true, fresh},
  };
  const std::string in = Save("in.bmp", Lines());
  for (const Case& c : cases) {
    // The target is saved again on each pass, so every case starts with its content as a 2 by 2
    // white picture.
    const std::string target = Save("target.bmp", Uniform(2, 2, clWhite));
    const std::string out = c.link ? Path("out.bmp") : target;
    // std::filesystem::create_symlink fails if the name already exists, so the previous pass's
    // out.bmp has to be removed first.
    fs::remove(Path("out.bmp"));
    if (c.link) fs::create_symlink(target, out);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0) << c.name;
    ASSERT_EQ(Exec({in, out, "binarize"}).status, 0) << c.name;
    struct stat st {};
    // lstat does not follow links, so this checks that out.bmp itself became a regular file, not
    // that the picture was written through the link.
    ASSERT_EQ(::lstat(out.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    // The 07777 mask keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.name;
    EXPECT_EQ(LoadPictureFile(out), BinarizeCommand(Lines())) << c.name;
    if (c.link) {
      // The link's target must keep its mode and its content, which shows the link was replaced
      // rather than followed.
      ASSERT_EQ(::stat(target.c_str(), &st), 0) << c.name;
      EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
      EXPECT_EQ(LoadPictureFile(target), Uniform(2, 2, clWhite)) << c.name;
    }
  }
}

// A name that would break a message's line or send the terminal a control
// sequence shows quoted for the shell, which reads it back as the same bytes;
// any other name shows as it is.
TEST(Names, OnlyANameATerminalWouldActOnIsQuotedAndTheShellReadsItBack) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"plain.png", "plain.png"},
      {"a b 'c' \"d\".png", "a b 'c' \"d\".png"},
      {"\xc3\xa9t\xc3\xa9.png", "\xc3\xa9t\xc3\xa9.png"},  // UTF-8
      {"a\nb.png", "'a'$'\\n''b.png'"},
      {"\033[31mred", "$'\\033''[31mred'"},
      {"it's\t", "'it'\\''s'$'\\t'"},
      {"\xff\xfe.png", "$'\\377\\376''.png'"},  // no UTF-8
      {"\xc2\x9b"
       "2J",
       "$'\\302\\233''2J'"},  // U+009B, a C1 control
      {"x\x7f", "'x'$'\\177'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.name), c.shown) << c.shown;
    // QuotedName always quotes. A plain name is wrapped in single quotes, and a name needing
    // escapes gets the same text ShownName gives.
    EXPECT_EQ(QuotedName(c.name), c.name == c.shown ? "'" + c.name + "'" : c.shown) << c.shown;
    if (c.name == c.shown) continue;
    // Only escaped forms go through bash. printf %s prints the words the shell parsed from the
    // quoting, so getting the original bytes back proves the $'...' escapes are correct.
    const Outcome r = testprocess::Run("/bin/bash", {"-c", "printf %s " + c.shown});
    EXPECT_EQ(r.out, c.name) << c.shown;
  }
  // Within a message of a lower layer, the longest name first.
  EXPECT_EQ(ShowNamesIn("out/x\n.png: No space left; x\n: gone", {"x\n", "out/x\n.png", "plain"}),
            "'out/x'$'\\n''.png': No space left; 'x'$'\\n': gone");
}

// Such a name in a message keeps the message one line, in both forms; the
// manifest has the name itself, as JSON.
TEST_F(Cli, ANameWithControlCharactersShowsQuotedOnOneLine) {
  // The odd name holds control characters. The expected shown form quotes each run of them and
  // joins the pieces so that the shell reads the full path back.
  const std::string odd = Path("a\nb\033[2J.png");
  const std::string shown = "'" + Path("a") + "'$'\\n''b'$'\\033''[2J.png'";
  const Outcome one = Exec({odd, Path("o.png"), "edges"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "linefinder-cli: " + shown + ": No such file or directory\n");
  // This runs in --out-dir form with the input after "--". The error line is the same, and the
  // manifest on standard output writes the name as JSON with its control characters escaped.
  const Outcome many = Exec({"--out-dir", Path("out"), "edges", "--", odd});
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, "linefinder-cli: " + shown + ": No such file or directory\n");
  EXPECT_NE(many.out.find("{\"input\":\"" + Path("a") + "\\u000ab\\u001b[2J.png\","),
            std::string::npos)
      << many.out;
  // A command name holding a newline is quoted the same way, and the suggestion is still found
  // despite the newline.
  const Outcome usage = Exec({Path("in.bmp"), Path("o.png"), "edg\nes"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err,
            "linefinder-cli: unknown command 'edg'$'\\n''es' (did you mean 'edges'?)\n" + kTryHelp);
}

// ---- command values ----

TEST_F(Cli, ValuesChooseTheThresholdAndTheCountAndDefaultToTheWindows) {
  const std::string in = Save("in.bmp", Lines());
  const TBitmap source = Lines();
  struct Case {
    std::string command;
    TBitmap expected;
  };
  // "binarize=0180" shows that leading zeros are accepted. 306783378 is the largest threshold
  // whose sevenfold fits: 7 x 306783378 = 2147483646, within 2147483647. "lines=0" leaves the
  // picture as it was read.
  const Case cases[] = {
      {"binarize", BinarizeCommand(source)},
      {"binarize=180", BinarizeCommand(source)},
      {"binarize=0180", BinarizeCommand(source)},
      {"binarize=250", BinarizeCommand(source, 250)},  // the yellow pixel turns black
      {"binarize=0", BinarizeCommand(source, 0)},
      {"binarize=306783378", BinarizeCommand(source, 306783378)},  // 7 x it still fits
      {"lines", LinesCommand(source)},
      {"lines=10", LinesCommand(source)},
      {"lines=1", LinesCommand(source, nullptr, 1)},
      {"lines=0", source},
      {"lines=1000000", LinesCommand(source, nullptr, 1000000)},
  };
  // These guards make the cases meaningful. If a value gave the same picture as the default,
  // reading it wrongly would still pass.
  ASSERT_NE(BinarizeCommand(source, 250), BinarizeCommand(source));
  ASSERT_NE(LinesCommand(source, nullptr, 1), LinesCommand(source));
  for (const Case& c : cases) {
    const Outcome r = Exec({in, Path("out.bmp"), c.command});
    ASSERT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(LoadPictureFile(Path("out.bmp")), c.expected) << c.command;
  }
  const Outcome one = Exec({in, Path("out.bmp"), "lines=1"});
  // With a count of 1 the table has the header and exactly one row, the full row at y = 10.
  EXPECT_EQ(one.out, "step\tdegrees\tdistance\tvotes\n512\t90.00000000\t10\t200\n");
}

// One past the largest accepted threshold: 7 x 306783379 = 2147483653, beyond 2147483647. This
// passes the argument check, whose limit is INT32_MAX, and fails only when binarize runs, with
// status 1.
TEST_F(Cli, AThresholdWhoseSevenfoldOverflowsFailsAsACommand) {
  const std::string in = Save("in.bmp", Lines());
  for (const std::string command : {"binarize=306783379", "binarize=2147483647"}) {
    const Outcome r = Exec({in, Path("out.bmp"), "edges", command});
    EXPECT_EQ(r.status, 1) << command;
    // Which threshold, and the range that can be computed.
    EXPECT_EQ(r.err, "linefinder-cli: " + command + ": Integer overflow: 7 x " + command.substr(9) +
                         " leaves the 32-bit range; a threshold can be 0 to 306783378\n");
  }
  // edges ran successfully before binarize failed, yet out.bmp was never written: a failure
  // anywhere in the chain writes no result.
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

// The threads the commands may use change nothing in what they write; a
// LINEFINDER_THREADS that is no number of threads is refused in both forms.
TEST_F(Cli, ThreadsChangeNoResultAndAWrongEnvironmentIsRefused) {
  const std::string in = Save("in.bmp", Lines());
  // The table comes from the lines command, which runs after edges, so every thread setting must
  // give this exact table.
  const std::string want = TableOf(EdgesCommand(Lines()));
  struct Case {
    std::vector<std::string> options, env;
  };
  // With --jobs=3 the bad LINEFINDER_THREADS=x is not refused, so the option takes precedence over
  // the environment. An empty variable is accepted like an unset one.
  const Case cases[] = {{{}, {}},
                        {{"--jobs", "1"}, {}},
                        {{"-j2"}, {}},
                        {{"--jobs=3"}, {"LINEFINDER_THREADS=x"}},  // --jobs wins
                        {{}, {"LINEFINDER_THREADS=1"}},
                        {{}, {"LINEFINDER_THREADS="}}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {in, Path("out.bmp"), "edges", "lines"});
    testprocess::Options o;
    o.env = c.env;
    // The program is run directly rather than through Exec, so that these cases can set its
    // environment.
    const Outcome r = testprocess::Run(LINEFINDER_CLI, args, o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(LoadPictureFile(Path("out.bmp")), LinesCommand(EdgesCommand(Lines())));
  }
  // LINEFINDER_THREADS=0 is refused with status 2 both for a single file and in --out-dir form.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{in, Path("out2.bmp"), "edges"},
        {"--out-dir", Path("out"), "edges", "--", in}}) {
    testprocess::Options o;
    o.env = {"LINEFINDER_THREADS=0"};
    const Outcome r = testprocess::Run(LINEFINDER_CLI, args, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "linefinder-cli: LINEFINDER_THREADS=0: N must be a whole number from 1 to "
              "1024\n" +
                  kTryHelp);
  }
  // Only the first loop's out.bmp remains; out2.bmp and the out folder were never created.
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "out.bmp"}));
}

// One refused command line, its expected reason, and a name that also becomes the test's name.
struct UsageCase {
  std::string name;
  std::vector<std::string> args;  // "IN" and "OUT" stand for the two files
  std::string problem;
};
// Google Test calls this to print a parameter, so a failure names the case instead of dumping its
// fields.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// This combines the Cli fixture's files and running with one UsageCase per test.
class CliUsage : public Cli, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, IsRefusedWithStatus2NamingTheArgument) {
  const std::string in = Save("in.bmp", Lines());
  std::vector<std::string> args = GetParam().args;
  // "IN" becomes the saved in.bmp, which exists, and "OUT" becomes out.bmp. The placeholders keep
  // the table of cases free of paths.
  for (std::string& a : args) {
    if (a == "IN") a = in;
    if (a == "OUT") a = Path("out.bmp");
  }
  const Outcome r = Exec(args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "linefinder-cli: " + GetParam().problem + "\n" + kTryHelp);
  EXPECT_EQ(r.out, "");
  // Each refusal leaves only the input, so every argument check runs before anything is written.
  EXPECT_EQ(Files(), std::vector<std::string>{"in.bmp"});
}

// This is the list of lines' parameters with their ranges that ends every error about a lines
// command. min-votes starts at 1, unlike count and the other numbers, which start at 0.
const std::string kLinesParameters =
    "count, a whole number from 0 to 1000000; distances, designed or all; angles, FROM:TO in "
    "degrees from 0 to 180, or all; min-votes, a whole number from 1 to 65535; min-angle, a "
    "whole number from 0 to 511; min-distance, a whole number from 0 to 10000000";
// The reason for any malformed binarize value: its range stops at INT32_MAX, while the tighter
// limit of 306783378 is checked only when binarize runs.
const std::string kThreshold =
    "THRESHOLD must be a whole number from 0 to 2147483647; the parameters of binarize: "
    "threshold, a whole number from 0 to 2147483647";
// The reason for a count that is out of range or not a number, whether it is given as lines=N or
// as count=N.
const std::string kCount =
    "COUNT must be a whole number from 0 to 1000000; the parameters of lines: " + kLinesParameters;
// Errors about a parameter's name or form end with this list instead of a value's range.
const std::string kLinesTakes = "; the parameters of lines: " + kLinesParameters;

// The name generator uses each case's name as the test's name, so Google Test requires the names
// to be unique and made only of letters, digits and underscores. The cases show that a sign, a
// space or hex is refused where leading zeros were accepted, that a near name gets a suggestion,
// and that options must come before INPUT.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    testing::Values(
        UsageCase{"EmptyThreshold", {"IN", "OUT", "binarize="}, "'binarize=': " + kThreshold},
        UsageCase{
            "NegativeThreshold", {"IN", "OUT", "binarize=-1"}, "'binarize=-1': " + kThreshold},
        UsageCase{"SignedThreshold", {"IN", "OUT", "binarize=+5"}, "'binarize=+5': " + kThreshold},
        UsageCase{"ThresholdPastInt32",
                  {"IN", "OUT", "binarize=2147483648"},
                  "'binarize=2147483648': " + kThreshold},
        UsageCase{
            "ThresholdWithSpace", {"IN", "OUT", "binarize= 5"}, "'binarize= 5': " + kThreshold},
        UsageCase{"HugeThreshold",
                  {"IN", "OUT", "binarize=99999999999999999999999"},
                  "'binarize=99999999999999999999999': " + kThreshold},
        UsageCase{
            "CountPastTheLimit", {"IN", "OUT", "lines=1000001"}, "'lines=1000001': " + kCount},
        UsageCase{"CountNotANumber", {"IN", "OUT", "lines", "lines=ten"}, "'lines=ten': " + kCount},
        UsageCase{"CountInHex", {"IN", "OUT", "lines=0x10"}, "'lines=0x10': " + kCount},
        UsageCase{
            "UnknownParameter",
            {"IN", "OUT", "lines,cont=5"},
            "'lines,cont=5': lines has no parameter 'cont' (did you mean 'count'?)" + kLinesTakes},
        UsageCase{"UnknownParameterNearNone",
                  {"IN", "OUT", "lines=5,colour=red"},
                  "'lines=5,colour=red': lines has no parameter 'colour'" + kLinesTakes},
        UsageCase{"ParameterGivenTwice",
                  {"IN", "OUT", "lines=5,count=6"},
                  "'lines=5,count=6': lines takes count once" + kLinesTakes},
        UsageCase{"NamedParameterGivenTwice",
                  {"IN", "OUT", "binarize,threshold=1,threshold=1"},
                  "'binarize,threshold=1,threshold=1': binarize takes threshold once; the "
                  "parameters of binarize: threshold, a whole number from 0 to 2147483647"},
        UsageCase{
            "ParameterWithoutAValue",
            {"IN", "OUT", "lines,all"},
            "'lines,all': lines takes PARAMETER=VALUE after a comma, not 'all'" + kLinesTakes},
        UsageCase{"EmptyParameter",
                  {"IN", "OUT", "lines=5,"},
                  "'lines=5,': lines takes PARAMETER=VALUE after a comma, not ''" + kLinesTakes},
        UsageCase{"NamedCountPastTheLimit",
                  {"IN", "OUT", "lines,count=1000001"},
                  "'lines,count=1000001': " + kCount},
        UsageCase{
            "NoSuchDistances",
            {"IN", "OUT", "lines,distances=some"},
            "'lines,distances=some': DISTANCES must be designed or all; the parameters of lines: " +
                kLinesParameters},
        UsageCase{"MisspeltCommand",
                  {"IN", "OUT", "lnes=5"},
                  "unknown command 'lnes=5' (did you mean 'lines'?)"},
        UsageCase{"CommandWithLettersSwapped",
                  {"IN", "OUT", "edges", "binarzie"},
                  "unknown command 'binarzie' (did you mean 'binarize'?)"},
        UsageCase{"EverythingAndDesignedDistances",
                  {"--all-distances", "IN", "OUT", "lines=2,distances=designed"},
                  "'lines=2,distances=designed': distances=designed and --all-distances "
                  "disagree"},
        UsageCase{"EdgesWithAValue", {"IN", "OUT", "edges=3"}, "'edges=3': edges takes no value"},
        UsageCase{"EdgesWithAParameter",
                  {"IN", "OUT", "edges,count=3"},
                  "'edges,count=3': edges takes no value"},
        UsageCase{
            "DeskewWithAValue", {"IN", "OUT", "deskew=3"}, "'deskew=3': deskew takes no value"},
        UsageCase{
            "SkewWithAnOutput", {"--skew", "IN", "OUT"}, "--skew takes one INPUT and nothing else"},
        UsageCase{"SkewWithVotes",
                  {"--votes", "v.png", "--skew", "IN"},
                  "--skew writes no votes picture"},
        UsageCase{"UnknownCommand", {"IN", "OUT", "blur=3"}, "unknown command 'blur=3'"},
        UsageCase{"UnknownOption", {"--colour", "IN", "OUT", "lines"}, "unknown option '--colour'"},
        UsageCase{"FileNameLikeAnOption",
                  {"-x.png", "OUT"},
                  "unknown option '-x.png' (a file name that starts with - goes after --, or as "
                  "./-x.png)"},
        UsageCase{"OptionAfterInput",
                  {"IN", "OUT", "lines", "--json"},
                  "unknown command '--json' (the options come before INPUT)"},
        UsageCase{"OptionAfterCommands",
                  {"IN", "OUT", "edges", "lines", "--all-distances"},
                  "unknown command '--all-distances' (the options come before INPUT)"},
        UsageCase{"UnknownOptionAfterInput",
                  {"IN", "OUT", "-q"},
                  "unknown command '-q' (the options come before INPUT)"},
        UsageCase{"MisspeltEdges",
                  {"IN", "OUT", "egdes"},
                  "unknown command 'egdes' (did you mean 'edges'?)"},
        UsageCase{"BatchOptionWithoutOutDir",
                  {"--format", "png", "IN", "OUT", "lines"},
                  "--format needs --out-dir before it"},
        UsageCase{"BatchOptionWithoutItsValue", {"--format"}, "--format needs --out-dir before it"},
        UsageCase{"FlagWithAValue",
                  {"--all-distances=yes", "IN", "OUT", "lines"},
                  "unknown option '--all-distances=yes'"},
        UsageCase{"ThreadsEmpty", {"--jobs=", "IN", "OUT"}, "--jobs needs a number N"},
        UsageCase{"ZeroThreads",
                  {"--jobs", "0", "IN", "OUT", "lines"},
                  "--jobs 0: N must be a whole number from 1 to 1024"},
        UsageCase{"ThreadsNotANumber",
                  {"-jtwo", "IN", "OUT", "lines"},
                  "--jobs two: N must be a whole number from 1 to 1024"},
        UsageCase{"ThreadsWithoutNumber", {"-j"}, "-j needs a number N"},
        UsageCase{"VotesWithoutFile", {"--votes"}, "--votes needs a FILE"},
        UsageCase{"VotesToStandardOutput",
                  {"--votes", "-", "IN", "OUT", "lines"},
                  "--votes can't write to standard output"},
        UsageCase{"VotesWithoutLines",
                  {"--votes", "OUT", "IN", "OUT", "binarize", "edges"},
                  "--votes needs a lines or segments command"},
        UsageCase{"VotesFileNamedLikeHelp", {"--votes", "-h"}, "expected INPUT and OUTPUT"},
        UsageCase{"OnlyOptions", {"--json"}, "expected INPUT and OUTPUT"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
