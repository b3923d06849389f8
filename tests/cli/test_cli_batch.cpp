// The batch mode: many inputs, one manifest, the same results as one picture
// at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "CliSupport.hpp"
#include "cli/Commands.hpp"

namespace {

using namespace clitest;

// The field "name" of a manifest line: its value as written, up to the next
// top-level comma (for strings and numbers, which is what the tests ask).
std::string Field(const std::string& line, const std::string& name) {
  // The key is the quoted name with its colon, so "status" matches `"status":` and no name that
  // merely ends in it. Only the first occurrence on the line is used.
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  // A name the line doesn't hold gives the empty string. Tests comparing against a quoted value
  // then fail instead of throwing.
  if (at == std::string::npos) return "";
  // `from` points just past the colon, at the first character of the value.
  const std::size_t from = at + key.size();
  std::size_t to = from;
  // A string value keeps its quotes: `"status":"ok"` gives `"ok"` with both quote marks. That is
  // why the tests compare against quoted text. The end is the first quote after the opening one.
  if (line[from] == '"')
    to = line.find('"', from + 1) + 1;
  else
    to = line.find_first_of(",}", from);
  // A number ends at the next comma or closing brace. For `"width":202,"height":42}` the result is
  // `202`.
  return line.substr(from, to - from);
}

// The batch tests' fixture. It builds the manifest lines the single-picture form implies and a set
// of slightly different input pictures. It relies on the Cli fixture's helpers for paths, runs and
// files.
class Batch : public Cli {
protected:
  // The manifest line the single mode's results call for: the picture it
  // writes under the same name and the lines of its --json for the last lines
  // command, with the `chain` of Chain().
  std::string Expected(const std::string& input, const std::string& output,
                       const std::vector<std::string>& commands, const std::string& chain) {
    // The single mode writes into a folder of its own. Its output keeps the batch output's file
    // name and so its format, without overwriting the batch's file.
    fs::create_directories(Path("single"));
    // Same file name as the batch output, so both pick the same format from the extension and can
    // be compared byte for byte.
    const std::string single = Path("single/" + fs::path(output).filename().string());
    // --json makes the single mode print its lines as JSON. The order is input, output, then the
    // commands.
    std::vector<std::string> args{"--json", input, single};
    args.insert(args.end(), commands.begin(), commands.end());
    const Outcome r = Exec(args);
    // A failing single run gives the failed line the batch must write. Its error text is the
    // single mode's message.
    if (r.status != 0) {
      // Drops the program-name prefix. This assumes standard error begins with it, as every
      // message these tests check does.
      std::string message = r.err.substr(std::string("linefinder-cli: ").size());
      // Drops the message's trailing newline, which a JSON string field doesn't hold.
      message.pop_back();
      return "{\"input\":\"" + input + "\",\"output\":\"" + output + "\",\"status\":\"failed\"," +
             chain + ",\"error\":\"" + message + "\"}";
    }
    // The batch output must be the very bytes the single mode wrote. EXPECT lets the test go on to
    // compare the manifest as well.
    EXPECT_EQ(ReadText(single), ReadText(output))
        << output << " is not what the single mode writes";
    // Width and height are read back from the written picture, so the expected line records the
    // output's size, not the input's.
    const TBitmap written = LoadPictureFile(single);
    // The manifest line is compared as a whole string, so the field order here (input, output,
    // status, chain, width, height, lines) is the order the batch must write.
    std::string line = "{\"input\":\"" + input + "\",\"output\":\"" + output +
                       "\",\"status\":\"ok\"," + chain +
                       ",\"width\":" + std::to_string(written.Width()) +
                       ",\"height\":" + std::to_string(written.Height());
    // Only the last JSON line counts: the manifest records the lines of the last lines command in
    // the chain.
    const std::vector<std::string> json = LinesOf(r.out);
    if (!json.empty()) {
      const std::string& last = json.back();
      // Takes everything from `"lines":` to the end of that JSON object, closing brace included.
      line += "," + last.substr(last.find("\"lines\":"), std::string::npos);
      line.pop_back();  // the object's brace; the manifest line's comes next
    }
    // Closes the manifest line's own object. Without a lines command this follows the height
    // directly.
    return line + "}";
  }

  // Pictures named in.0.bmp, in.1.bmp, ..., each a little different.
  std::vector<std::string> Pictures(int count, int width, int height) {
    // Each call saves new files named in.0.bmp upward, so a later call with a smaller count
    // reuses, and overwrites, the first names.
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
      TBitmap b = Uniform(width, height, clWhite);
      // A black line whose slope grows with i. For i = 0 and x = 3 it sets (3, 1); for i = 1 and x
      // = 3 it sets (3, 3). No two pictures are alike.
      for (int x = 0; x < width; ++x) b.SetPixel(x, (x * (i + 1) / 3 + i) % height, clBlack);
      // A coloured diagonal shifted by 7 columns per picture. It adds pixels that are neither
      // white nor black.
      for (int y = 0; y < height; ++y) b.SetPixel((y + 7 * i) % width, y, RGB(20, 40, 60));
      // Save writes the picture and returns its path, which the test uses as an INPUT.
      inputs.push_back(Save("in." + std::to_string(i) + ".bmp", b));
    }
    return inputs;
  }
};

// A collection as a user has one: BMP and PNG files that work, and a missing,
// a malformed and an unreadable one. Each failure fails only its input; every
// output and votes picture is byte for byte the single mode's, every manifest
// line its results, in the order of the inputs.
TEST_F(Batch, ACollectionGivesTheSingleModesResultsInTheOrderOfTheInputs) {
  // The one BMP input that goes through every command.
  const std::string bmp = Save("lines.bmp", Lines());
  // A PNG input that works. It is made from the edges of the same picture, so it differs from
  // lines.bmp.
  SavePictureFile(EdgesCommand(Lines()), Path("edges.png"));
  // Starts like a BMP but holds no picture, so reading it fails.
  WriteText(Path("broken.bmp"), "BM not really");
  fs::create_directory(Path("folder.bmp"));  // a name no bytes can be read from
  // The order the manifest must follow. missing.png is never created.
  const std::vector<std::string> inputs{bmp, Path("missing.png"), Path("edges.png"),
                                        Path("broken.bmp"), Path("folder.bmp")};
  // The commands as the user types them.
  const std::vector<std::string> commands{"binarize", "lines=3", "edges", "lines=2"};
  // The same commands as the manifest records them, each with every parameter written out: the
  // default threshold and the designed distances.
  const std::vector<std::string> chain{"binarize=180", "lines=3,distances=designed", "edges",
                                       "lines=2,distances=designed"};
  // Each output format is run in a folder of its own, so the outputs of one pass don't meet the
  // next.
  for (const std::string format : {"png", "bmp", "jpg"}) {
    const std::string out = Path("out-" + format), votes = Path("votes-" + format);
    // Two jobs let inputs finish out of order. The manifest must still be in input order.
    std::vector<std::string> args{"--out-dir", out, "--format",    format,
                                  "--jobs",    "2", "--votes-dir", votes};
    args.insert(args.end(), commands.begin(), commands.end());
    // The `--` separates the commands from the INPUTs.
    args.push_back("--");
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Outcome r = Exec(args);
    // A batch with any failed input ends with status 1, not 0.
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> expected;
    for (const std::string& input : inputs) {
      // Output names are the input's stem plus the format's extension: edges.png becomes edges.jpg
      // in out-jpg.
      const std::string name = fs::path(input).stem().string() + "." + format;
      expected.push_back(Expected(input, out + "/" + name, commands, Chain(chain, format)));
    }
    // The single mode tries to read a folder; a batch doesn't open it.
    expected.back() = "{\"input\":\"" + inputs.back() + "\",\"output\":\"" + out + "/folder." +
                      format + "\",\"status\":\"failed\"," + Chain(chain, format) +
                      ",\"error\":\"" + inputs.back() + ": not a regular file: a directory\"}";
    // The whole manifest, line for line, in the order of the inputs.
    EXPECT_EQ(LinesOf(r.out), expected);
    // Only the two working inputs leave outputs. The expected names are listed in name order.
    EXPECT_EQ(Files("out-" + format),
              (std::vector<std::string>{"edges." + format, "lines." + format}));
    // The batch votes picture must be the single mode's --votes file for the same commands and
    // input.
    EXPECT_EQ(ReadText(votes + "/lines." + format), [&] {
      const Outcome single = Exec({"--votes", Path("v." + format), bmp, Path("o.bmp"), "binarize",
                                   "lines=3", "edges", "lines=2"});
      EXPECT_EQ(single.status, 0);
      return ReadText(Path("v." + format));
    }());
    // Each failure is told on standard error too, one line each.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  }
}

// INPUTs on the command line come before those of a list. With no commands, a batch only converts
// each picture to the output format.
TEST_F(Batch, InputsComeFromTheArgumentsThenTheListAndNoCommandConverts) {
  // Four 30 x 20 pictures, in.0.bmp to in.3.bmp.
  const std::vector<std::string> in = Pictures(4, 30, 20);
  // The blank line between the two names gives no input. The file list therefore holds in[2] and
  // in[0] only.
  WriteText(Path("list"), in[2] + "\n\n" + in[0] + "\n");
  WriteText(Path("stdin-list"), in[3] + "\n");
  // in[1] is given as an argument, so it must come first, ahead of the list's two.
  const Outcome fromFile = Exec({"--out-dir", Path("a"), "--inputs", Path("list"), "--", in[1]});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  // The file "stdin-list" is given as the run's standard input, which --inputs - reads.
  const Outcome fromStdin =
      Exec({"--out-dir", Path("b"), "--inputs", "-", "--"}, Path("stdin-list"));
  ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
  std::vector<std::string> order;
  // Field keeps the quotes, so the expected names are quoted too.
  for (const std::string& line : LinesOf(fromFile.out)) order.push_back(Field(line, "input"));
  EXPECT_EQ(order, (std::vector<std::string>{"\"" + in[1] + "\"", "\"" + in[2] + "\"",
                                             "\"" + in[0] + "\""}));
  // With no commands the chain is empty, yet the line still records the format and the size.
  EXPECT_EQ(LinesOf(fromStdin.out),
            std::vector<std::string>{Expected(in[3], Path("b/in.3.png"), {}, Chain({}, "png"))});
  // Converting alone keeps every pixel of the input.
  EXPECT_EQ(LoadPictureFile(Path("a/in.2.png")), LoadPictureFile(in[2]));
}

// Each list option may be given more than once: every list is read, in the
// order given, the --inputs lists before the --inputs0 ones.
TEST_F(Batch, EveryListGivenIsReadInOrder) {
  // Six small pictures, so the order of up to six inputs can be told apart.
  const std::vector<std::string> in = Pictures(6, 12, 8);
  WriteText(Path("l1"), in[3] + "\n" + in[1] + "\n");
  WriteText(Path("l2"), in[0] + "\n");
  // Lists for --inputs0 end each name with a NUL byte instead of a newline.
  WriteText(Path("n1"), in[5] + std::string(1, '\0'));
  WriteText(Path("n2"), in[4] + std::string(1, '\0') + in[2] + std::string(1, '\0'));
  // Builds the quoted names Field returns, in the order of the given indexes.
  const auto quoted = [&](std::initializer_list<int> order) {
    std::vector<std::string> names;
    for (const int k : order) names.push_back("\"" + in[std::size_t(k)] + "\"");
    return names;
  };
  struct Case {
    std::vector<std::string> lists;
    std::vector<std::string> order;
  };
  // Each case gives the lists and the order of inputs they must produce.
  const Case cases[] = {
      {{"--inputs", Path("l1"), "--inputs", Path("l2")}, quoted({3, 1, 0})},
      {{"--inputs", Path("l2"), "--inputs", Path("l1")}, quoted({0, 3, 1})},
      {{"--inputs0", Path("n2"), "--inputs0", Path("n1")}, quoted({4, 2, 5})},
      // --inputs0 before --inputs on the command line, yet read after it;
      // stdin may be one of the lists.
      {{"--inputs0", Path("n1"), "--inputs", "-", "--inputs", Path("l2"), "--inputs0", Path("n2")},
       quoted({3, 1, 0, 5, 4, 2})},
  };
  // Numbers the output folders, so no case's outputs meet another's.
  int run = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--out-dir", Path("out" + std::to_string(run++))};
    args.insert(args.end(), c.lists.begin(), c.lists.end());
    args.push_back("--");
    // Standard input is l1 in every case, so a `-` list reads in[3] then in[1].
    const Outcome r = Exec(args, Path("l1"));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> order;
    for (const std::string& line : LinesOf(r.out)) order.push_back(Field(line, "input"));
    // On failure, prints the first two arguments of the case to tell the cases apart.
    EXPECT_EQ(order, c.order) << c.lists.front() << " " << c.lists[1];
  }
  // The same list twice is read twice, so its inputs share their outputs.
  const Outcome twice =
      Exec({"--out-dir", Path("twice"), "--inputs", Path("l2"), "--inputs", Path("l2"), "--"});
  // A clash of output names is an error of the arguments: status 2.
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("would both be written to"), std::string::npos) << twice.err;
}

// The first input takes far longer than the others, which finish first; the
// manifest still follows the inputs.
TEST_F(Batch, TheManifestFollowsTheInputsWhenTheFirstIsTheSlowest) {
  // A large picture densely dotted, so its edges and lines take far longer than the 20 x 10 ones.
  TBitmap slow = Uniform(1200, 900, clWhite);
  // Every second row, every third column, shifted by row: many edge pixels to vote.
  for (int y = 0; y < 900; y += 2)
    for (int x = y % 4; x < 1200; x += 3) slow.SetPixel(x, y, clBlack);
  std::vector<std::string> inputs{Save("slow.bmp", slow)};
  for (const std::string& fast : Pictures(6, 20, 10)) inputs.push_back(fast);
  // Two jobs: while one works on the slow picture, the other finishes the fast ones first.
  std::vector<std::string> args{"--out-dir", Path("out"), "--jobs", "2", "edges", "lines", "--"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const Outcome r = Exec(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = LinesOf(r.out);
  // One manifest line per input, none lost or doubled by the out-of-order finishing.
  ASSERT_EQ(lines.size(), inputs.size()) << r.out;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(Field(lines[i], "input"), "\"" + inputs[i] + "\"");
    EXPECT_EQ(Field(lines[i], "status"), "\"ok\"");
  }
}

// Interrupted in the middle, the run leaves complete outputs only and the
// lines of the pictures it finished; --resume then does the rest, and the
// outputs are those of one uninterrupted run.
TEST_F(Batch, AnInterruptedRunResumedGivesTheSameOutputsAsOneRun) {
  // Forty 500 x 400 pictures make a run long enough to be stopped in the middle.
  const std::vector<std::string> inputs = Pictures(40, 500, 400);
  // One job finishes one picture at a time, so the stop falls between or during single pictures.
  std::vector<std::string> args{"--out-dir", Path("out"), "--jobs", "1", "edges", "lines", "--"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  // Both SIGINT and SIGTERM must stop the run the same way.
  for (const int signal : {SIGINT, SIGTERM}) {
    // Each signal starts from an empty output folder. After the loop, "out" holds what the SIGTERM
    // run left.
    fs::remove_all(Path("out"));
    // The child runs in the background while the test watches its output folder.
    testprocess::Child child(LINEFINDER_CLI, args);
    // Once two pictures are done.
    while (!fs::exists(Path("out")) || std::distance(fs::directory_iterator(Path("out")), {}) < 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Sent once two entries are in the output folder, which is before the run could have finished
    // all forty pictures.
    child.Signal(signal);
    const Outcome stopped = child.Wait();
    // Ended by a signal, the status is 128 plus its number, as a shell reports it.
    EXPECT_EQ(stopped.status, 128 + signal) << stopped.err;
    const std::vector<std::string> done = LinesOf(stopped.out);
    // If all forty lines came out, the signal arrived too late to test anything.
    ASSERT_LT(done.size(), inputs.size()) << "the run ended before the signal";
    // Every file is a finished picture with its manifest line: no temporary is left.
    std::vector<std::string> names;
    for (const std::string& line : done) {
      EXPECT_EQ(Field(line, "status"), "\"ok\"") << line;
      // Field returns the output with its quotes. The file name then ends in the closing quote,
      // which the next line drops.
      names.push_back(fs::path(Field(line, "output")).filename().string());
      names.back().pop_back();  // the closing quote
    }
    // Sorted to compare with the folder's listing of names.
    std::sort(names.begin(), names.end());
    // The output folder holds exactly the finished pictures, each with its line, and nothing half
    // written.
    EXPECT_EQ(Files("out"), names);
  }
  // The count of outputs the interrupted run left, each of which --resume must skip.
  const std::size_t finished = Files("out").size();
  const Outcome resumed = Exec([&] {
    std::vector<std::string> again = args;
    // --resume is an option, so it goes at the front, before the commands.
    again.insert(again.begin(), "--resume");
    return again;
  }());
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  std::size_t skipped = 0;
  for (const std::string& line : LinesOf(resumed.out))
    skipped += Field(line, "status") == "\"skipped\"";
  // Every finished output is skipped, and no other.
  EXPECT_EQ(skipped, finished);
  // The resumed manifest still has a line for every input: skipped ones and newly made ones.
  EXPECT_EQ(LinesOf(resumed.out).size(), inputs.size());

  // The same run, uninterrupted. args[1] is the --out-dir value, so only the folder changes.
  std::vector<std::string> whole = args;
  whole[1] = Path("whole");
  ASSERT_EQ(Exec(whole).status, 0);
  // The same names in both folders, then the same bytes for each.
  ASSERT_EQ(Files("out"), Files("whole"));
  for (const std::string& name : Files("whole"))
    EXPECT_EQ(ReadText(Path("out/" + name)), ReadText(Path("whole/" + name))) << name;
}

// Three shards run by GNU parallel, as on three machines, do every input once
// and write together what one run writes.
// --resume skips what is done and newer than its input, but not an output
// left empty (all a crash of the system may leave of an unflushed file), nor
// one older than its input.
TEST_F(Batch, ResumeRedoesAnEmptyOrStaleOutputAndSkipsTheRest) {
  // Three pictures, all made once, then two of their outputs are spoiled.
  const std::vector<std::string> inputs = Pictures(3, 30, 20);
  std::vector<std::string> args{"--out-dir", Path("out"), "edges", "--"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(Exec(args).status, 0);
  // in.0's output is emptied and in.2's made older than its input. in.1's is left alone.
  const std::string empty = Path("out/in.0.png"), stale = Path("out/in.2.png");
  // Kept to show that the redone output is the same picture as before.
  const std::string whole = ReadText(empty);
  WriteText(empty, "");
  // Ten seconds before the input's time, so the output counts as stale.
  fs::last_write_time(stale, fs::last_write_time(inputs[2]) - std::chrono::seconds(10));
  // The first run's arguments again, now resumed.
  args.insert(args.begin(), "--resume");
  const Outcome r = Exec(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = LinesOf(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // The empty output is done again.
  EXPECT_EQ(Field(lines[0], "status"), "\"ok\"");
  // The untouched output is newer than its input and not empty, so it is skipped.
  EXPECT_EQ(Field(lines[1], "status"), "\"skipped\"");
  // The stale output is done again.
  EXPECT_EQ(Field(lines[2], "status"), "\"ok\"");
  // The redone picture has the bytes of the first run.
  EXPECT_EQ(ReadText(empty), whole);
}

// With --manifest, a resumed run keeps the lines of what was found ok, sizes
// and lines included, and does again every input the manifest doesn't hold
// as ok, even when its output is there: the manifest after it is complete.
TEST_F(Batch, ResumeWithAManifestKeepsWhatWasFoundAndRedoesTheRest) {
  // Four inputs; in.1 is broken for the first run and repaired for the resumed ones.
  const std::vector<std::string> inputs = Pictures(4, 30, 20);
  const std::string broken = Path("in.1.bmp"), manifest = Path("manifest.jsonl");
  // The picture's bytes are kept so the input can be restored after the failed run.
  const std::string good = ReadText(broken);
  WriteText(broken, "BM not really");
  // With --manifest the lines go to that file instead of standard output.
  std::vector<std::string> args{"--out-dir", Path("out"), "--manifest", manifest,
                                "edges",     "lines=2",   "--"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const Outcome first = Exec(args);
  // The broken input makes the run's status 1.
  ASSERT_EQ(first.status, 1) << first.err;
  // Nothing on standard output: every line went to the manifest file.
  EXPECT_EQ(first.out, "");
  const std::vector<std::string> found = LinesOf(ReadText(manifest));
  // One line per input, failed ones included.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(Field(found[1], "status"), "\"failed\"");
  // The last line lost, as a crash while it was written would lose it; its
  // output is there.
  WriteText(manifest, found[0] + "\n" + found[1] + "\n" + found[2] + "\n" + found[3].substr(0, 20));
  // in.1 works again, so the resumed run must now make it.
  WriteText(broken, good);

  // The same run, resumed.
  args.insert(args.begin(), "--resume");
  // A kept line is written again with "skipped" for "ok". The first `"ok"` in a line is its
  // status.
  const auto skipped = [](std::string line) {
    return line.replace(line.find("\"ok\""), 4, "\"skipped\"");
  };
  // The second resume reads the manifest the first one wrote.
  for (int run = 0; run < 2; ++run) {  // a second resume keeps the kept lines
    const Outcome resumed = Exec(args);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // The line in.1 gets now that it works, built from the single mode.
    const std::string again = Expected(broken, Path("out/in.1.png"), {"edges", "lines=2"},
                                       Chain({"edges", "lines=2,distances=designed"}, "png"));
    // The kept lines come first, written before any work, then the new ones
    // in the order of the inputs.
    const std::vector<std::string> expected =
        run == 0 ? std::vector<std::string>{skipped(found[0]), skipped(found[2]), again, found[3]}
                 : std::vector<std::string>{skipped(found[0]), skipped(again), skipped(found[2]),
                                            skipped(found[3])};
    // The manifest file is checked, not standard output, which stays empty.
    EXPECT_EQ(LinesOf(ReadText(manifest)), expected) << "run " << run;
  }
}

// A manifest reader that goes away ends the run as it ends cat: silently, by
// SIGPIPE. So does a closed pipe for the one-picture form's picture.
TEST_F(Batch, AClosedPipeEndsTheRunBySigpipeWithoutAWord) {
  // One picture, used in both forms.
  const std::string in = Save("in.bmp", Lines());
  // The single form writes the picture to standard output via `-`. The batch form writes its
  // manifest there.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{in, "-", "edges"},
        std::vector<std::string>{"--out-dir", Path("out"), "edges", "--", in}}) {
    // Standard output is a pipe whose reading end is already closed.
    const Outcome r = Exec(args, "", Stdout::ClosedPipe);
    // The run must be ended by SIGPIPE, not by a status it chose.
    EXPECT_EQ(r.signal, SIGPIPE) << args[0] << ": " << r.status;
    // Not even a message on standard error.
    EXPECT_EQ(r.err, "") << args[0];
  }
  // The batch's output picture is complete in the folder, although no one read its manifest line.
  EXPECT_EQ(Files("out"), std::vector<std::string>{"in.png"});
}

// GNU parallel runs three shards of one list, as three machines would.
TEST_F(Batch, ShardsRunByGnuParallelTogetherEqualOneRun) {
  // Without GNU parallel at this path the test is skipped, not failed.
  if (!fs::exists("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed";
  // Ten inputs, so each shard of three gets three or four.
  const std::vector<std::string> inputs = Pictures(10, 40, 30);
  std::string list;
  for (const std::string& input : inputs) list += input + "\n";
  WriteText(Path("list"), list);
  // The unsharded run, the reference for the manifest lines and the pictures.
  const Outcome whole =
      Exec({"--out-dir", Path("whole"), "--inputs", Path("list"), "edges", "lines=3", "--"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  // parallel hands the command to a shell as one line, so paths (the build
  // tree's may hold spaces) are quoted for it.
  const auto quoted = [](const std::string& path) {
    // Single quotes make the shell take the path as one word.
    std::string q = "'";
    // Each single quote becomes '\'': the quoting closes, an escaped quote follows, and it opens
    // again. So a'b becomes 'a'\''b'.
    for (const char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  // parallel replaces {} with 1, 2 and 3 from the list after :::. Each shard gets --shard K/3 and
  // its own manifest file, through the shell's `>`.
  const Outcome parallel = testprocess::Run(
      "/usr/bin/parallel",
      {"--will-cite", "-j", "3", quoted(LINEFINDER_CLI), "--out-dir", quoted(Path("shards")),
       "--shard", "{}/3", "--inputs", quoted(Path("list")), "edges", "lines=3", "--", ">",
       quoted(Path("manifest.{}")), ":::", "1", "2", "3"});
  // All three shards must succeed.
  ASSERT_EQ(parallel.status, 0) << parallel.err;
  // Lines by input, so the shards' lines can be compared with the whole run's in any order.
  std::map<std::string, std::string> byInput;
  std::size_t lines = 0;
  // One manifest per shard, 1 to 3.
  for (const std::string k : {"1", "2", "3"}) {
    const std::vector<std::string> shard = LinesOf(ReadText(Path("manifest." + k)));
    // With ten inputs, every shard has some.
    EXPECT_FALSE(shard.empty()) << "shard " << k;
    for (const std::string& line : shard) {
      // A shard takes the inputs at positions k - 1, k - 1 + 3, ...
      const std::string input = Field(line, "input");
      // The number after the last "in.": for `".../in.7.bmp"` it is 7. stoi stops at the dot.
      const std::size_t position = std::size_t(std::stoi(input.substr(input.rfind("in.") + 3)));
      // Position 7 gives 7 % 3 = 1, so it belongs to shard 2.
      EXPECT_EQ(position % 3, std::size_t(std::stoi(k) - 1)) << line;
      std::string unsharded = line;
      const std::string from = Path("shards"), to = Path("whole");
      // The shards wrote into "shards", the whole run into "whole". Swapping the folder lets the
      // lines be compared whole.
      unsharded.replace(unsharded.find(from), from.size(), to);
      byInput[input] = unsharded;
      ++lines;
    }
  }
  // Together the shards have one line per input: none done twice, none left out.
  EXPECT_EQ(lines, inputs.size());
  const std::vector<std::string> one = LinesOf(whole.out);
  ASSERT_EQ(byInput.size(), one.size());
  // Each input's line from the shards equals the whole run's line.
  for (const std::string& line : one) EXPECT_EQ(byInput[Field(line, "input")], line);
  // Every picture the whole run made was made by a shard with the same bytes.
  for (const std::string& name : Files("whole"))
    EXPECT_EQ(ReadText(Path("shards/" + name)), ReadText(Path("whole/" + name))) << name;
}

// A folder that can't be made or a manifest that can't be written is told
// before anything is made: no folder appears, no manifest is emptied, no file
// is written through a symbolic link.
TEST_F(Batch, APathThatCantBeUsedIsToldBeforeAnythingIsMade) {
  // One working input, so every case fails only on its paths.
  const std::string in = Save("in.bmp", Lines());
  WriteText(Path("file"), "a file");
  // An earlier manifest that no case may empty or change.
  WriteText(Path("old.jsonl"), "an earlier manifest\n");
  WriteText(Path("target"), "precious");
  // A manifest named through a symbolic link to a file that must keep its content.
  fs::create_symlink(Path("target"), Path("link.jsonl"));
  // A link to a path that doesn't exist, used as an output folder.
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  fs::create_directory(Path("sub"));
  // A name of 4990 bytes under the test folder. The full path is longer still, and longer than the
  // 4095 the message names.
  const std::string tooLong = Path(std::string(4990, 'd'));
  // The manifest the later cases give, which must survive each refusal untouched.
  const std::string old = Path("old.jsonl");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string message;
  };
  // Each case: a name, its arguments and the message after the program's prefix.
  const Case cases[] = {
      {"manifest in a missing folder",
       {"--out-dir", Path("out"), "--manifest", Path("no/m.jsonl"), "edges", "--", in},
       Path("no/m.jsonl") + ": No such file or directory"},
      {"manifest through a symbolic link",
       {"--out-dir", Path("out"), "--manifest", Path("link.jsonl"), "edges", "--", in},
       Path("link.jsonl") + ": a symbolic link; the manifest is written only to a file of its own "
                            "name"},
      {"manifest a folder",
       {"--out-dir", Path("out"), "--manifest", Path("sub"), "edges", "--", in},
       Path("sub") + ": Is a directory"},
      {"out-dir a dangling link",
       {"--out-dir", Path("dangling"), "--manifest", old, "edges", "--", in},
       Path("dangling") + ": a symbolic link to '" + Path("nowhere") + "', which doesn't exist"},
      {"out-dir a file named as a folder",
       {"--out-dir", Path("file") + "/", "--manifest", old, "edges", "--", in},
       Path("file") + "/: exists but is not a folder"},
      {"out-dir inside a file",
       {"--out-dir", Path("file/out"), "--manifest", old, "--resume", "edges", "--", in},
       Path("file/out") + ": " + Path("file") + " exists but is not a folder"},
      {"votes-dir inside a file, out-dir fine",
       {"--out-dir", Path("out"), "--votes-dir", Path("file/v"), "--manifest", old, "lines", "--",
        in},
       Path("file/v") + ": " + Path("file") + " exists but is not a folder"},
      {"out-dir too long",
       {"--out-dir", tooLong, "--manifest", old, "edges", "--", in},
       "--out-dir: the path is " + std::to_string(tooLong.size()) +
           " bytes long; a path can't be longer than 4095"},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec(c.args);
    // A path that can't be used gives status 1, not the arguments' status 2.
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "linefinder-cli: " + c.message + "\n") << c.name;
    // The test folder holds just what was set up: no output folder, no manifest and no "no" folder
    // was made.
    EXPECT_EQ(Files(), (std::vector<std::string>{"dangling", "file", "in.bmp", "link.jsonl",
                                                 "old.jsonl", "sub", "target"}))
        << c.name;
    // The earlier manifest wasn't opened for writing, which would have emptied it.
    EXPECT_EQ(ReadText(old), "an earlier manifest\n") << c.name;
    // Nothing was written through the symbolic link.
    EXPECT_EQ(ReadText(Path("target")), "precious") << c.name;
  }
}

// --resume with a manifest keeps no output that other commands made; the
// same commands written otherwise (binarize, binarize=0180) are the same run.
// Names of any bytes survive the manifest's JSON and are kept.
TEST_F(Batch, ResumeWithAManifestRedoesWhatOtherCommandsMade) {
  // Two plain pictures, then one whose name has a newline, both quote marks, a backslash and a
  // byte that isn't UTF-8.
  std::vector<std::string> inputs = Pictures(2, 30, 20);
  // The manifest must escape these characters, and a resume must read them back to the same name.
  inputs.push_back(Save("odd\n'\"\\\xff.bmp", Lines()));
  // One manifest for every run of the test, each resuming the one before.
  const std::string manifest = Path("m.jsonl");
  const auto run = [&](std::vector<std::string> commands, bool resume) {
    std::vector<std::string> args{"--out-dir", Path("out"), "--manifest", manifest};
    // The first run isn't resumed; later ones are.
    if (resume) args.push_back("--resume");
    args.insert(args.end(), commands.begin(), commands.end());
    args.push_back("--");
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Outcome r = Exec(args);
    // Every run of the test succeeds, and none warns.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> statuses;
    // The statuses are read from the manifest file, in its order.
    for (const std::string& line : LinesOf(ReadText(manifest)))
      statuses.push_back(Field(line, "status"));
    return statuses;
  };
  const std::vector<std::string> ok(3, "\"ok\""), skipped(3, "\"skipped\"");
  // First run: lines=2, each input done.
  EXPECT_EQ(run({"lines=2"}, false), ok);
  // Other commands: every kept output is done again, though the output files exist.
  EXPECT_EQ(run({"binarize"}, true), ok);
  for (const std::string& input : inputs) {
    const std::string output = Path("out/" + fs::path(input).stem().string() + ".png");
    // The outputs are now binarize's, not the lines run's.
    EXPECT_EQ(LoadPictureFile(output), BinarizeCommand(LoadPictureFile(input))) << input;
  }
  // The manifest the binarize run wrote.
  const std::string made = ReadText(manifest);
  // binarize=0180 is binarize with its default threshold, written otherwise. It is the same run,
  // so every input is skipped.
  EXPECT_EQ(run({"binarize=0180"}, true), skipped);
  std::string kept = made;
  // Every `"ok"` becomes `"skipped"`, the odd name's line included.
  for (std::size_t at; (at = kept.find("\"ok\"")) != std::string::npos;)
    kept.replace(at, 4, "\"skipped\"");
  // Apart from the statuses, the manifest is the one written before, byte for byte, odd name and
  // all.
  EXPECT_EQ(ReadText(manifest), kept);
}

// A resumed run keeps a line only when it is exactly the line this run
// writes for its input. Any other is dropped with a warning and its input
// done again; a line of other commands is not kept, without a word.
TEST_F(Batch, ResumeKeepsOnlyTheLinesThisRunWouldWrite) {
  // a's picture gives two lines with different votes and steps, which the cases below reorder and
  // change.
  const std::string a = Save("a.bmp", Lines());
  // b's line stays as written in every case and must be kept each time.
  const std::string b = Pictures(1, 30, 20)[0];  // another size than a's
  const std::string manifest = Path("m.jsonl");
  std::vector<std::string> args{
      "--out-dir", Path("out"), "--manifest", manifest, "edges", "lines=2", "--", a, b};
  // The first run writes the lines the cases start from.
  ASSERT_EQ(Exec(args).status, 0);
  const std::vector<std::string> lines = LinesOf(ReadText(manifest));
  ASSERT_EQ(lines.size(), 2u);
  const std::string lineA = lines[0], lineB = lines[1];
  // Where a's width field begins, for the case that cuts the line there.
  const std::size_t widthA = lineA.find("\"width\":");
  // The recorded commands, to be removed in the last case.
  const std::string chain = Chain({"edges", "lines=2,distances=designed"}, "png");
  // Returns a's line with the first occurrence of `from` replaced.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string line = lineA;
    line.replace(line.find(from), from.size(), to);
    return line;
  };
  // a's lines, each an object as the line writes it, and its line with others.
  const std::size_t linesAt = lineA.find("\"lines\":[") + 9, linesEnd = lineA.rfind("]}");
  // The line objects between the brackets, separated by commas.
  const std::string items = lineA.substr(linesAt, linesEnd - linesAt);
  // If no "},{" is found, npos + 1 wraps to 0, which the assertion below catches.
  const std::size_t split = items.find("},{") + 1;
  ASSERT_NE(split, 0u) << lineA;
  // `second` skips the comma after the first object's brace.
  const std::string first = items.substr(0, split), second = items.substr(split + 1);
  // The vote-order case needs the two lines to differ in votes.
  ASSERT_NE(Field(first, "votes"), Field(second, "votes")) << lineA;
  // a's line with its list of line objects replaced.
  const auto withLines = [&](const std::string& list) {
    return lineA.substr(0, linesAt) + list + "]}";
  };
  // Sets one field of a line object. The old value is found by Field, quotes and all.
  const auto setting = [](std::string item, const std::string& name, const std::string& value) {
    const std::string old = "\"" + name + "\":" + Field(item, name);
    return item.replace(item.find(old), old.size(), "\"" + name + "\":" + value);
  };
  // Of equal votes, the first found has the lower step.
  const bool firstEarlier = std::stoi(Field(first, "step")) < std::stoi(Field(second, "step"));
  const std::string& earlierStep = firstEarlier ? first : second;
  const std::string& laterStep = firstEarlier ? second : first;
  // Equal steps would make the equal-votes case meaningless.
  ASSERT_NE(Field(first, "step"), Field(second, "step")) << lineA;
  // Each case gives a's line, the warning's reason and the manifest line it points to.
  struct Case {
    std::string name;
    std::string first;   // the line for a
    std::string reason;  // of the warning; empty: none
    std::string at = "line 1";
  };
  // Each way a line can differ from what this run would write. Those with a reason warn; the last
  // two are dropped silently.
  const Case cases[] = {
      {"cut short, then the next input's line", lineA.substr(0, widthA + 9) + lineB, "broken JSON"},
      {"a skew without a deskew command",
       with("}]}", "}],\"skew\":{\"degrees\":0.000,\"confidence\":0.000}}"),
       "a \"skew\" without a deskew command"},
      {"more lines than COUNT", withLines(first + "," + second + "," + second),
       "more lines than the 2 the lines command draws"},
      {"lines out of vote order", withLines(second + "," + first),
       "lines out of the order they are found in"},
      {"equal votes, the later step first",
       withLines(setting(laterStep, "votes", "9") + "," + setting(earlierStep, "votes", "9")),
       "lines out of the order they are found in"},
      {"votes of 0", withLines(first + "," + setting(second, "votes", "0")),
       "a line's votes outside 1 to 65535"},
      {"votes beyond a cell's", withLines(setting(first, "votes", "70000") + "," + second),
       "a line's votes outside 1 to 65535"},
      {"a distance beyond the designed ones",
       withLines(first + "," + setting(second, "distance", "600")),
       "a line's distance outside the -500 to 499 searched"},
      {"a kept line, then a broken one of the same input",
       lineA + "\n" + with("\"width\"", "\"height\":1,\"width\""), "a name given twice", "line 2"},
      {"another input's lines, which don't fit its size",
       lineA.substr(0, lineA.find("\"lines\":")) + lineB.substr(lineB.find("\"lines\":")),
       "not as this program writes it"},
      {"a NUL", with("\"height\"", std::string("\0\"height\"", 9)), "a NUL"},
      {"invalid UTF-8", with("\"png\"", "\"p\xffng\""), "invalid UTF-8"},
      {"a field given twice", with("\"width\"", "\"height\":1,\"width\""), "a name given twice"},
      {"more fields", with("}]}", "}],\"size\":1}"), "not as this program writes it"},
      {"other commands", with("lines=2", "lines=3"), ""},
      {"no commands recorded", with("," + chain, ""), ""},
  };
  // The same arguments, resumed.
  std::vector<std::string> resumed = args;
  resumed.insert(resumed.begin(), "--resume");
  for (const Case& c : cases) {
    // a's altered line first, then b's as written.
    WriteText(manifest, c.first + "\n" + lineB + "\n");
    const Outcome r = Exec(resumed);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    // b's line as a kept line is written again.
    std::string skippedB = lineB;
    skippedB.replace(skippedB.find("\"ok\""), 4, "\"skipped\"");
    // The kept line is written before any work, ahead of the new one.
    EXPECT_EQ(LinesOf(ReadText(manifest)), (std::vector<std::string>{skippedB, lineA})) << c.name;
    // Lines of other commands, or of no recorded commands, are done again without a warning.
    if (c.reason.empty()) {
      EXPECT_EQ(r.err, "") << c.name;
      continue;
    }
    const std::string start =
        "linefinder-cli: warning: " + manifest + ": " + c.at + ": " + c.reason;
    const std::string end = "; its input is done again\n";
    // rfind with position 0 finds `start` only at the very beginning: a prefix check.
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << c.name << ": " << r.err;
    // The end check is guarded by the size, so the compare never starts before the message.
    EXPECT_TRUE(r.err.size() > end.size() &&
                r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
        << c.name << ": " << r.err;
    // One warning, one line, for each dropped line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
  }
}

// A kept line's output must still be the picture the line records, as its
// header tells; an output that is gone is made again without a word.
TEST_F(Batch, ResumeRedoesAnInputWhoseOutputIsNotThePictureItsLineRecords) {
  const std::string a = Save("a.bmp", Lines());
  const std::string manifest = Path("m.jsonl"), output = Path("out/a.png");
  // --resume on the first run too: the manifest doesn't exist yet, and everything is done.
  const std::vector<std::string> args{
      "--resume", "--out-dir", Path("out"), "--manifest", manifest, "edges", "lines=2", "--", a};
  ASSERT_EQ(Exec(args).status, 0);
  const std::string line = ReadText(manifest), made = ReadText(output);
  // Numbers come from Field without quotes, so the size reads "202 x 42".
  const std::string size = Field(line, "width") + " x " + Field(line, "height");
  // Lines() is 202 x 42. The warning below names that size.
  ASSERT_EQ(size, "202 x 42");
  // The reason given when the output no longer matches its line's size.
  const std::string reason = "its output is no longer a " + size + " picture";
  struct Case {
    std::string name;
    std::function<void()> change;  // of the output
    std::string reason;            // of the warning; empty: none
  };
  // Each case changes only the output. The manifest line is written anew before each.
  const Case cases[] = {
      {"gone", [&] { fs::remove(output); }, ""},
      {"another size", [&] { SavePictureFile(Uniform(202, 41, clWhite), output); }, reason},
      {"no picture", [&] { WriteText(output, "not a picture"); }, reason},
      {"cut in its header", [&] { WriteText(output, made.substr(0, 20)); }, reason},
  };
  // Each case starts from the first run's manifest line.
  for (const Case& c : cases) {
    WriteText(manifest, line);
    c.change();
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    // Done again, the input gets the same line, status "ok" and all.
    EXPECT_EQ(ReadText(manifest), line) << c.name;  // done again: "ok"
    // The redone output is the first run's picture.
    EXPECT_EQ(ReadText(output), made) << c.name;
    EXPECT_EQ(r.err, c.reason.empty() ? ""
                                      : "linefinder-cli: warning: " + manifest +
                                            ": line 1: " + c.reason + "; its input is done again\n")
        << c.name;
  }
}

// A deskew command's line is kept only with the skew it can find: within 45
// degrees either way and a confidence from 0 to 1.
TEST_F(Batch, ResumeKeepsADeskewLineOnlyWithASkewItCouldFind) {
  // The deskew command records a skew in each manifest line.
  const std::string a = Save("a.bmp", Lines());
  const std::string manifest = Path("m.jsonl");
  const std::vector<std::string> args{"--resume", "--out-dir", Path("out"), "--manifest",
                                      manifest,   "deskew",    "--",        a};
  ASSERT_EQ(Exec(args).status, 0);
  // The first line, for the only input.
  const std::string line = LinesOf(ReadText(manifest)).at(0);
  // The skew is the last field, so a line can be cut there and closed again.
  const std::size_t skewAt = line.find(",\"skew\":");
  ASSERT_NE(skewAt, std::string::npos) << line;
  // a's line with its skew field replaced, or dropped when the text is empty.
  const auto withSkew = [&](const std::string& skew) {
    return line.substr(0, skewAt) + skew + "}";
  };
  // A skew field with the given text for its two numbers.
  const auto skewOf = [&](const std::string& degrees, const std::string& confidence) {
    return withSkew(",\"skew\":{\"degrees\":" + degrees + ",\"confidence\":" + confidence + "}");
  };
  // The reason for a skew the deskew command can't find.
  const std::string beyond = "a skew beyond 45 degrees either way or a confidence outside 0 to 1";
  struct Case {
    std::string name;
    std::string line;
    std::string reason;  // of the warning; empty: kept
  };
  // -45 degrees with confidence 1 is at the edges of the range and kept. 45.001 is just beyond it.
  const Case cases[] = {
      {"as written", line, ""},
      {"the largest skew", skewOf("-45.000", "1.000"), ""},
      {"no skew", withSkew(""), "no \"skew\""},
      {"a skew of 90", skewOf("90.000", "0.500"), beyond},
      {"a skew just beyond 45", skewOf("45.001", "0.500"), beyond},
      {"a confidence of 7", skewOf("1.000", "7.000"), beyond},
      {"a confidence below 0", skewOf("1.000", "-0.500"), beyond},
  };
  // Each case starts with its line alone in the manifest.
  for (const Case& c : cases) {
    WriteText(manifest, c.line + "\n");
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    std::string skipped = c.line;
    skipped.replace(skipped.find("\"ok\""), 4, "\"skipped\"");
    // A kept line is written again as skipped. A dropped one is done again, which gives the line
    // as first written.
    EXPECT_EQ(LinesOf(ReadText(manifest)),
              std::vector<std::string>{c.reason.empty() ? skipped : line})
        << c.name;
    // A kept line warns of nothing. A dropped one gets a single warning line.
    EXPECT_EQ(r.err, c.reason.empty() ? ""
                                      : "linefinder-cli: warning: " + manifest +
                                            ": line 1: " + c.reason + "; its input is done again\n")
        << c.name;
  }
}

// A manifest line records each command with every parameter; a line of a
// manifest that recorded the lines commands' distances in a field of its own
// stands for the same run and is kept, written again as this run writes it.
TEST_F(Batch, ResumeKeepsTheLinesOfTheSameRunInTheNewFormAndTheOld) {
  // A picture whose lines lie in reach of either distances, or only of all.
  TBitmap b = Uniform(300, 600, clWhite);
  for (int x = 0; x < 300; ++x) b.SetPixel(x, 550, clBlack);  // beyond the designed distances
  // A full column at x = 40, within the designed distances.
  for (int y = 0; y < 600; ++y) b.SetPixel(40, y, clBlack);
  const std::string in = Save("a.bmp", b);
  const std::string manifest = Path("m.jsonl");
  // One output folder: a line is kept for its input and output, whatever
  // distances made the output there.
  const auto run = [&](std::vector<std::string> options, std::vector<std::string> commands) {
    // Every run writes to the same folder and manifest. Each case resumes the manifest it wrote
    // beforehand.
    std::vector<std::string> args{"--out-dir", Path("out"), "--manifest", manifest};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), commands.begin(), commands.end());
    // A single input after `--`.
    args.insert(args.end(), {"--", in});
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The line at 550 lies beyond the designed distances, which say so.
    EXPECT_TRUE(r.err.empty() || r.err == kCornerOnlyNote) << r.err;
    // The manifest as written, for comparison with a case's expected text.
    return ReadText(manifest);
  };
  // The manifest of designed distances, in the new form.
  const std::string designed = run({}, {"edges", "lines=2"});
  // The manifest of all distances, in the new form.
  const std::string all = run({"--all-distances"}, {"edges", "lines=2"});
  // The designed chain as the new form records it.
  const std::string chainD = Chain({"edges", "lines=2,distances=designed"}, "png");
  // The chain of all distances as the new form records it.
  const std::string chainA = Chain({"edges", "lines=2,distances=all"}, "png");
  ASSERT_NE(designed.find(chainD), std::string::npos) << designed;
  ASSERT_NE(all.find(chainA), std::string::npos) << all;
  // The two runs differ after their chains. A line kept for the wrong distances would show in the
  // expected text.
  ASSERT_NE(designed.substr(designed.find("\"width\"")), all.substr(all.find("\"width\"")));
  // Returns the line with its recorded chain replaced by another text.
  const auto with = [](std::string line, const std::string& chain, const std::string& other) {
    return line.replace(line.find(chain), chain.size(), other);
  };
  // The old form: the commands as typed, the format, then a field of its own for the distances.
  const auto older = [](const std::string& commands, const std::string& distances) {
    return "\"commands\":[" + commands + "],\"format\":\"png\",\"distances\":\"" + distances + "\"";
  };
  // Marks a line kept by turning its first `"ok"`, the status, into `"skipped"`.
  const auto skipped = [](std::string line) {
    return line.replace(line.find("\"ok\""), 4, "\"skipped\"");
  };
  struct Case {
    std::string name;
    std::string earlier;               // the manifest resumed
    std::vector<std::string> options;  // of the run resumed, with edges and `lines`
    std::string lines;
    std::string after;  // the manifest after it
  };
  // The old form of the designed run.
  const std::string oldD = older("\"edges\",\"lines=2\"", "designed");
  // The old form of the run of all distances.
  const std::string oldA = older("\"edges\",\"lines=2\"", "all");
  // Each case: the manifest resumed, the options and lines command of the resumed run, and the
  // manifest it must leave. A run not kept leaves the fresh manifest of its own distances.
  const Case cases[] = {
      {"new form", designed, {}, "lines=2", skipped(designed)},
      {"new form, parameters named",
       designed,
       {},
       "lines,count=2,distances=designed",
       skipped(designed)},
      {"new form of every distance", all, {"--all-distances"}, "lines=2", skipped(all)},
      {"new form of every distance, named", all, {}, "lines=2,distances=all", skipped(all)},
      {"new form, other distances", designed, {}, "lines=2,distances=all", all},
      {"old form", with(designed, chainD, oldD), {}, "lines=2", skipped(designed)},
      {"old form, parameters named",
       with(designed, chainD, oldD),
       {},
       "lines,distances=designed,count=2",
       skipped(designed)},
      {"old form of every distance",
       with(all, chainA, oldA),
       {"--all-distances"},
       "lines=2",
       skipped(all)},
      {"old form of every distance, named",
       with(all, chainA, oldA),
       {},
       "lines=2,distances=all",
       skipped(all)},
      {"old form, other distances", with(all, chainA, oldA), {}, "lines=2", designed},
      {"old form, another count",
       with(designed, chainD, older("\"edges\",\"lines=3\"", "designed")),
       {},
       "lines=2",
       designed},
      {"old form, distances of no lines command",
       with(designed, chainD, older("\"edges\",\"lines=2\"", "some")),
       {},
       "lines=2",
       designed},
      {"old form's field beside a new form's commands",
       with(designed, chainD, chainD + ",\"distances\":\"designed\""),
       {},
       "lines=2",
       designed},
      {"neither: the distances not recorded",
       with(designed, chainD, Chain({"edges", "lines=2"}, "png")),
       {},
       "lines=2",
       designed},
  };
  // Each case first writes the earlier manifest over the last run's.
  for (const Case& c : cases) {
    WriteText(manifest, c.earlier);
    std::vector<std::string> options = c.options;
    options.push_back("--resume");
    // --resume goes after the case's options, before the commands.
    EXPECT_EQ(run(options, {"edges", c.lines}), c.after) << c.name;
  }
}

// What a message about a lines command's parameters lists.
const std::string kLinesParameters =
    "count, a whole number from 0 to 1000000; distances, designed or all; angles, FROM:TO in "
    "degrees from 0 to 180, or all; min-votes, a whole number from 1 to 65535; min-angle, a "
    "whole number from 0 to 511; min-distance, a whole number from 0 to 10000000";

// A refused command line: its arguments with placeholders and the expected message.
struct GrammarCase {
  std::string name;
  // Further placeholders are A, B, LIST, DIR-B, IN-B, MISSING and names starting with OUT/.
  std::vector<std::string> args;  // "IN" and "OUT" stand for a picture and the output folder
  std::string problem;
};
// gtest prints a failed case by its name alone.
void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

// Runs the same test for each GrammarCase below.
class BatchGrammar : public Cli, public testing::WithParamInterface<GrammarCase> {};

// Nothing is done and nothing written: not even the output folder is made.
TEST_P(BatchGrammar, IsRefusedWithStatus2BeforeAnyWork) {
  // The input picture and the folders the cases name.
  const std::string in = Save("in.bmp", Lines());
  fs::create_directory(Path("a"));
  fs::create_directory(Path("b"));
  // a/x.bmp and b/x.png share the stem x, so both would go to x.png.
  Save("a/x.bmp", Lines());
  SavePictureFile(Lines(), Path("b/x.png"));
  // An empty list, for the cases that find no INPUT.
  WriteText(Path("empty-list"), "");
  std::vector<std::string> args = GetParam().args;
  std::string problem = GetParam().problem;
  // The message's placeholders are replaced in turn. "DIR-a" and "DIR-b" are 5 characters each, so
  // "DIR-b/x.png" becomes the folder b's path plus "/x.png".
  for (std::string* s : {&problem}) {
    for (const std::string dir : {"a", "b"})
      for (std::size_t at; (at = s->find("DIR-" + dir)) != std::string::npos;)
        s->replace(at, 5, Path(dir));
    for (std::size_t at; (at = s->find("OUT")) != std::string::npos;)
      s->replace(at, 3, Path("out"));
    for (std::size_t at; (at = s->find("MISSING")) != std::string::npos;)
      s->replace(at, 7, Path("no-list"));
    // IN-FILE stands for the input picture's path in messages.
    for (std::size_t at; (at = s->find("IN-FILE")) != std::string::npos;) s->replace(at, 7, in);
    for (std::size_t at; (at = s->find("EMPTY-LIST")) != std::string::npos;)
      s->replace(at, 10, Path("empty-list"));
  }
  // An argument is replaced only when it is the whole placeholder, except for the OUT/ prefix.
  for (std::string& a : args) {
    if (a == "IN") a = in;
    if (a == "OUT") a = Path("out");
    if (a == "A") a = Path("a/x.bmp");
    if (a == "B") a = Path("b/x.png");
    if (a == "LIST") a = Path("empty-list");
    if (a == "DIR-B") a = Path("b");
    if (a == "IN-B") a = Path("b/new.png");
    if (a == "MISSING") a = Path("no-list");
    // substr(3) keeps the slash: "OUT/." becomes the output folder's path plus "/.".
    if (a.rfind("OUT/", 0) == 0) a = Path("out") + a.substr(3);
  }
  // The arguments are run with no standard input given.
  const Outcome r = Exec(args);
  // Every refused command line ends with status 2.
  EXPECT_EQ(r.status, 2);
  // The problem on one line, then the help hint.
  EXPECT_EQ(r.err, "linefinder-cli: " + problem + "\n" + kTryHelp);
  // Nothing on standard output: no manifest line.
  EXPECT_EQ(r.out, "");
  // The test folder holds only what was set up. Not even the output folder was made.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a", "b", "empty-list", "in.bmp"}));
}

// The suffix of each test's name is the case's name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BatchGrammar,
    testing::Values(
        GrammarCase{"OutDirWithoutFolder", {"--out-dir"}, "--out-dir needs a folder DIR"},
        GrammarCase{"NoSeparator",
                    {"--out-dir", "OUT", "edges", "photo.bmp"},
                    "unknown command 'photo.bmp' (the INPUTs follow --, after the COMMANDs)"},
        GrammarCase{"OptionAmongCommands",
                    {"--out-dir", "OUT", "edges", "--json", "--", "IN"},
                    "unknown command '--json' (the options come before the COMMANDs)"},
        GrammarCase{"NothingAfterCommands",
                    {"--out-dir", "OUT", "edges"},
                    "expected -- after the COMMANDs, then the INPUTs (if any)"},
        GrammarCase{"NoInput",
                    {"--out-dir", "OUT", "edges", "--"},
                    "no INPUT given and no line in the list"},
        GrammarCase{"EmptyList",
                    {"--out-dir", "OUT", "--inputs", "LIST", "--"},
                    "no INPUT given and no line in the list"},
        GrammarCase{"MissingList",
                    {"--out-dir", "OUT", "--inputs", "MISSING", "--", "IN"},
                    "--inputs: MISSING: No such file or directory"},
        GrammarCase{"ZeroJobs",
                    {"--out-dir", "OUT", "--jobs", "0", "--", "IN"},
                    "--jobs 0: N must be a whole number from 1 to 1024"},
        GrammarCase{"JobsNotANumber",
                    {"--out-dir", "OUT", "--jobs=two", "--", "IN"},
                    "--jobs two: N must be a whole number from 1 to 1024"},
        GrammarCase{"UnknownFormat",
                    {"--out-dir", "OUT", "--format", "gif", "--", "IN"},
                    "--format gif: the format must be png, bmp or jpg"},
        GrammarCase{"ShardZero",
                    {"--out-dir", "OUT", "--shard", "0/3", "--", "IN"},
                    "--shard 0/3: expected K/N with whole numbers 1 <= K <= N <= 1000000000"},
        GrammarCase{"ShardPastN",
                    {"--out-dir", "OUT", "--shard", "4/3", "--", "IN"},
                    "--shard 4/3: expected K/N with whole numbers 1 <= K <= N <= 1000000000"},
        GrammarCase{"ShardWithoutN",
                    {"--out-dir", "OUT", "--shard", "1", "--", "IN"},
                    "--shard 1: expected K/N with whole numbers 1 <= K <= N <= 1000000000"},
        GrammarCase{
            "UnknownCommand", {"--out-dir", "OUT", "blur", "--", "IN"}, "unknown command 'blur'"},
        GrammarCase{"MisspeltCommand",
                    {"--out-dir", "OUT", "deskw", "--", "IN"},
                    "unknown command 'deskw' (did you mean 'deskew'?)"},
        GrammarCase{"UnknownParameter",
                    {"--out-dir", "OUT", "lines,distance=all", "--", "IN"},
                    "'lines,distance=all': lines has no parameter 'distance' (did you mean "
                    "'distances'?); the parameters of lines: " +
                        kLinesParameters},
        GrammarCase{"EverythingAndDesignedDistances",
                    {"--out-dir", "OUT", "--all-distances", "lines", "lines,distances=designed",
                     "--", "IN"},
                    "'lines,distances=designed': distances=designed and --all-distances "
                    "disagree"},
        GrammarCase{"NamedThresholdThatCanOnlyOverflow",
                    {"--out-dir", "OUT", "binarize,threshold=306783379", "--", "IN"},
                    "'binarize,threshold=306783379': 7 x THRESHOLD leaves the 32-bit range; in a "
                    "batch THRESHOLD must be a whole number from 0 to 306783378"},
        GrammarCase{"BadValue",
                    {"--out-dir", "OUT", "lines=-1", "--", "IN"},
                    "'lines=-1': COUNT must be a whole number from 0 to 1000000; the parameters of "
                    "lines: " +
                        kLinesParameters},
        GrammarCase{"ThresholdThatCanOnlyOverflow",
                    {"--out-dir", "OUT", "edges", "binarize=306783379", "--", "IN"},
                    "'binarize=306783379': 7 x THRESHOLD leaves the 32-bit range; in a batch "
                    "THRESHOLD must be a whole number from 0 to 306783378"},
        GrammarCase{"ListIsAFolder",
                    {"--out-dir", "OUT", "--inputs", "DIR-B", "--", "IN"},
                    "--inputs: DIR-b: Is a directory"},
        GrammarCase{"NulListIsAFolder",
                    {"--out-dir", "OUT", "--inputs0", "DIR-B", "--", "IN"},
                    "--inputs0: DIR-b: Is a directory"},
        GrammarCase{"BothListsFromStandardInput",
                    {"--out-dir", "OUT", "--inputs", "-", "--inputs0", "-", "--", "IN"},
                    "--inputs - and --inputs0 - can't both read standard input"},
        GrammarCase{"ListFromStandardInputTwice",
                    {"--out-dir", "OUT", "--inputs", "-", "--inputs", "-", "--", "IN"},
                    "--inputs - is given twice; standard input can be read as one list only"},
        GrammarCase{"NulListFromStandardInputTwice",
                    {"--out-dir", "OUT", "--inputs0", "-", "--inputs0", "-", "--", "IN"},
                    "--inputs0 - is given twice; standard input can be read as one list only"},
        GrammarCase{"SecondListMissing",
                    {"--out-dir", "OUT", "--inputs", "LIST", "--inputs", "MISSING", "--", "IN"},
                    "--inputs: MISSING: No such file or directory"},
        GrammarCase{"OutputsReplaceSeveralInputs",
                    {"--out-dir", "DIR-B", "edges", "--", "B", "IN", "IN-B"},
                    "the output DIR-b/x.png would replace the INPUT 'DIR-b/x.png'; the output "
                    "DIR-b/new.png would replace the INPUT 'DIR-b/new.png'"},
        GrammarCase{"Json",
                    {"--out-dir", "OUT", "--json", "lines", "--", "IN"},
                    "--json is for one picture; with --out-dir the manifest has the lines and "
                    "--votes-dir the votes pictures"},
        GrammarCase{"VotesWithoutItsFile",
                    {"--out-dir", "OUT", "--votes"},
                    "--votes is for one picture; with --out-dir the manifest has the lines and "
                    "--votes-dir the votes pictures"},
        GrammarCase{"Skew",
                    {"--out-dir", "OUT", "--skew", "--", "IN"},
                    "--skew is for one picture; with --out-dir the manifest has each page's "
                    "skew from a deskew command"},
        GrammarCase{"FlagWithAValue",
                    {"--out-dir", "OUT", "--resume=yes", "--", "IN"},
                    "unknown option '--resume=yes'"},
        GrammarCase{"FormatEmpty",
                    {"--out-dir", "OUT", "--format=", "--", "IN"},
                    "--format needs png, bmp or jpg"},
        GrammarCase{"VotesDirWithoutLines",
                    {"--out-dir", "OUT", "--votes-dir", "OUT", "edges", "--", "IN"},
                    "--votes-dir needs a lines or segments command"},
        GrammarCase{"StandardInputAsInput",
                    {"--out-dir", "OUT", "--", "-"},
                    "an INPUT can't be standard input with --out-dir; --inputs - reads the list "
                    "of INPUTs from it"},
        GrammarCase{"DuplicateOutputNames",
                    {"--out-dir", "OUT", "edges", "--", "IN", "A", "B"},
                    "'DIR-a/x.bmp' and 'DIR-b/x.png' would both be written to OUT/x.png"},
        GrammarCase{"DuplicateOutputGroups",
                    {"--out-dir", "OUT", "edges", "--", "A", "B", "A", "IN", "IN"},
                    "'IN-FILE' and 'IN-FILE' would both be written to OUT/in.png; 'DIR-a/x.bmp', "
                    "'DIR-b/x.png' and 'DIR-a/x.bmp' would all be written to OUT/x.png"},
        GrammarCase{"OutputReplacesAnInput",
                    {"--out-dir", "DIR-B", "edges", "--", "IN", "B"},
                    "the output DIR-b/x.png would replace the INPUT 'DIR-b/x.png'"},
        GrammarCase{"OutputReplacesAMissingInputByName",
                    {"--out-dir", "DIR-B", "edges", "--", "IN-B"},
                    "the output DIR-b/new.png would replace the INPUT 'DIR-b/new.png'"},
        GrammarCase{"VotesReplaceAnInput",
                    {"--out-dir", "OUT", "--votes-dir", "DIR-B", "lines", "--", "B"},
                    "the votes picture DIR-b/x.png would replace the INPUT 'DIR-b/x.png'"},
        GrammarCase{"ManifestReplacesAnInput",
                    {"--out-dir", "OUT", "--manifest", "A", "edges", "--", "IN", "A"},
                    "the manifest DIR-a/x.bmp would replace the INPUT 'DIR-a/x.bmp'"},
        GrammarCase{"VotesDirIsOutDir",
                    {"--out-dir", "OUT", "--votes-dir", "OUT", "lines", "--", "IN"},
                    "the output OUT/in.png would replace the votes picture OUT/in.png"},
        GrammarCase{"VotesDirIsOutDirByAnotherName",
                    {"--out-dir", "OUT", "--votes-dir", "OUT/.", "lines", "--", "IN"},
                    "the output OUT/in.png would replace the votes picture OUT/./in.png"},
        GrammarCase{"ManifestUnderAnOutputsName",
                    {"--out-dir", "OUT", "--manifest", "OUT/in.png", "edges", "--", "IN"},
                    "the output OUT/in.png would replace the manifest OUT/in.png"},
        GrammarCase{"ManifestUnderAVotesPicturesName",
                    {"--out-dir", "DIR-B", "--votes-dir", "OUT", "--manifest", "OUT/in.png",
                     "lines", "--", "IN"},
                    "the votes picture OUT/in.png would replace the manifest OUT/in.png"},
        GrammarCase{"ManifestIsTheList",
                    {"--out-dir", "OUT", "--inputs", "LIST", "--manifest", "LIST", "--", "IN"},
                    "the manifest EMPTY-LIST would replace the --inputs list 'EMPTY-LIST'"},
        GrammarCase{"ShardPastTheLimit",
                    {"--out-dir", "OUT", "--shard", "1/1000000001", "--", "IN"},
                    "--shard 1/1000000001: expected K/N with whole numbers 1 <= K <= N <= "
                    "1000000000"},
        GrammarCase{"FileNameLikeAnOption",
                    {"--out-dir", "OUT", "-x.png", "--", "IN"},
                    "unknown option '-x.png' (the INPUTs follow --, after the COMMANDs)"},
        GrammarCase{"ShortJobsZero",
                    {"--out-dir", "OUT", "-j0", "--", "IN"},
                    "--jobs 0: N must be a whole number from 1 to 1024"},
        GrammarCase{"UnknownOption",
                    {"--out-dir", "OUT", "--fast", "--", "IN"},
                    "unknown option '--fast'"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

// --all-distances, in both forms: lines far from the top-left pixel, which
// the default reach can't see, are found strongest first, the votes picture
// is 2D + 1 wide with the strongest cell brightest, and a batch writes what
// the form with one picture writes.
TEST_F(Batch, AllDistancesFindTheLinesOfTheWholePicture) {
  // A picture larger than the designed distances can reach.
  TBitmap b = Uniform(1300, 700, clWhite);
  // A full row at y = 650, 1300 pixels.
  for (int x = 0; x < 1300; ++x) b.SetPixel(x, 650, clBlack);
  // A full column at x = 1200, 700 pixels.
  for (int y = 0; y < 700; ++y) b.SetPixel(1200, y, clBlack);
  // A short column near the left edge, 100 pixels, within the designed reach.
  for (int y = 0; y < 100; ++y) b.SetPixel(5, y, clBlack);
  const std::string in = Save("far.bmp", b);
  // The single mode's tab-separated table of lines begins with this header.
  const std::string header = "step\tdegrees\tdistance\tvotes\n";

  // lines=1 with the designed distances.
  const Outcome designed = Exec({in, Path("d.bmp"), "lines=1"});
  ASSERT_EQ(designed.status, 0) << designed.err;
  // The far row and column are out of the designed reach, so the short column is the strongest
  // found.
  EXPECT_EQ(designed.out, header + "0\t0.00000000\t5\t101\n");  // with (5, 650)

  // Every distance, with the votes picture of the single form.
  const Outcome all =
      Exec({"--all-distances", "--votes", Path("votes.png"), in, Path("a.bmp"), "lines=2"});
  ASSERT_EQ(all.status, 0) << all.err;
  // Strongest first: the row (step 512, 90 degrees, 1300 votes), then the column (step 0, 700
  // votes).
  EXPECT_EQ(all.out, header + "512\t90.00000000\t650\t1300\n0\t0.00000000\t1200\t700\n");
  const TBitmap votes = LoadPictureFile(Path("votes.png"));
  const int d = 1476;  // ceil(sqrt(1299^2 + 699^2))
  // Columns stand for distances -d to d. So distance 0 is column d, and the picture is 2 x 1476 +
  // 1 = 2953 wide.
  ASSERT_EQ(votes.Width(), 2 * d + 1);
  // One row per step. Step 512 is 90 degrees, so the 1024 rows cover 180 degrees.
  ASSERT_EQ(votes.Height(), 1024);
  // The row's cell, distance 650 at step 512, is the strongest, so it is white.
  EXPECT_EQ(votes.Pixel(650 + d, 512), clWhite);
  // The cell one step away has fewer votes, so it is not white.
  EXPECT_NE(votes.Pixel(650 + d, 511), clWhite);

  // The batch form with the same reach and command.
  const Outcome batch = Exec(
      {"--out-dir", Path("out"), "--votes-dir", Path("v"), "--all-distances", "lines=2", "--", in});
  ASSERT_EQ(batch.status, 0) << batch.err;
  // The batch output is the single form's picture, byte for byte.
  EXPECT_EQ(ReadText(Path("out/far.png")), [&] {
    EXPECT_EQ(Exec({"--all-distances", in, Path("a.png"), "lines=2"}).status, 0);
    return ReadText(Path("a.png"));
  }());
  // The batch votes picture is the single form's.
  EXPECT_EQ(ReadText(Path("v/far.png")), ReadText(Path("votes.png")));
  const std::string line = LinesOf(batch.out).at(0);
  // The manifest records the strongest line with the same numbers as the table.
  EXPECT_NE(line.find("\"step\":512,\"degrees\":90.00000000,\"distance\":650,\"votes\":1300"),
            std::string::npos)
      << line;
  // The chain records all distances as a parameter of the lines command.
  EXPECT_NE(line.find(Chain({"lines=2,distances=all"}, "png")), std::string::npos) << line;
  // A resumed run keeps only what the same reach made.
  WriteText(Path("m.jsonl"), batch.out);
  // The same reach keeps the line. The designed reach is another run and does the input again.
  for (const auto& [reach, status] : {std::pair{"--all-distances", "skipped"}, {"", "ok"}}) {
    std::vector<std::string> args{"--out-dir", Path("out"), "--resume", "--manifest",
                                  Path("m.jsonl")};
    // The designed case gives an empty string and adds no option.
    if (*reach) args.push_back(reach);
    args.insert(args.end(), {"lines=2", "--", in});
    const Outcome resumed = Exec(args);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // The status of the one input's line after the resume.
    EXPECT_EQ(Field(LinesOf(ReadText(Path("m.jsonl"))).at(0), "status"),
              std::string("\"") + status + "\"");
  }

  // --all-distances with no lines command, in either form, is refused.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--all-distances", in, Path("x.bmp"), "edges"},
        {"--out-dir", Path("o2"), "--all-distances", "edges", "--", in}}) {
    const Outcome r = Exec(args);
    // It is an error of the arguments: status 2.
    EXPECT_EQ(r.status, 2);
    // Position 0 makes rfind a prefix check, so the help hint after the message isn't compared.
    EXPECT_EQ(r.err.rfind("linefinder-cli: --all-distances needs a lines or segments command\n", 0),
              0u)
        << r.err;
  }
}
