// Writes the JSON reader's seeds: the manifest lines and --json objects that
// linefinder-cli itself writes, one a file without its line end, as the
// manifest reader takes each. The pictures are made here, with names that
// JSON strings escape (quotes, backslashes, control bytes, bytes of no
// UTF-8 character) or keep (characters of two to four bytes), beside one
// that isn't a picture and one that is missing, so that failed lines are
// among them; the batches run several chains, and one of them again with
// --resume. Run against the batch tool of the same build, so that the seeds
// follow what it writes.
//   make_json_seeds CLI DIR
// CLI is the batch tool's path. DIR is made when missing; its files named
// seed-* are replaced.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "BitmapText.hpp"
#include "Process.hpp"
#include "TestFiles.hpp"
#include "formats/PictureFile.hpp"

namespace fs = std::filesystem;

namespace {

// Two lines and a corner, so that lines are found and their ends painted.
TBitmap Lines() {
  return FromRows({
      "#...............#...",
      ".#..............#...",
      "..#.............#...",
      "...#............#...",
      "....#...........#...",
      ".....#..........#...",
      "......#.........#...",
      "####################",
      "........#.......#...",
      ".........#......#...",
      "..........#.....#...",
      "...........#....#...",
  });
}

struct TBatch {
  std::string name;                // of its seeds
  std::vector<std::string> chain;  // the options and commands before --
  std::string folder = name;       // of its manifest and outputs
};

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_json_seeds CLI DIR\n");
    return 2;
  }
  const std::string cli = fs::absolute(argv[1]).string();
  const fs::path dir = fs::absolute(argv[2]);
  // Names relative to the scratch folder, so that the seeds are the same
  // from run to run.
  const TScratchFolder scratch("json-seeds");
  fs::current_path(scratch.Path());

  const std::vector<std::string> names = {
      "lines.png",
      "caf\xc3\xa9 \"quoted\" back\\slash.bmp",
      "raw \x80 and \xff bytes.png",
      "tab\tand\x01"
      "control\x7f.png",
      "\xe2\x82\xac \xf0\x9f\x98\x80.jpg",
  };
  std::vector<std::string> inputs;
  for (const std::string& name : names) {
    inputs.push_back(name);
    SavePictureFile(Lines(), inputs.back());
  }
  inputs.push_back("not a picture.png");
  WriteText(inputs.back(), "not a picture\n");
  inputs.push_back("missing.png");

  const TBatch batches[] = {
      {"lines", {"edges", "lines=3"}},
      {"distances", {"--all-distances", "binarize=100", "edges", "lines=2"}},
      {"deskew", {"deskew"}},
      {"bmp", {"--format", "bmp", "binarize"}},
      {"lines-skew", {"edges", "lines=2", "deskew"}},
      {"as-read", {}},
      {"resumed", {"--resume", "edges", "lines=3"}, "lines"},
  };
  std::vector<std::pair<std::string, std::string>> outputs;  // seed name, lines
  for (const TBatch& b : batches) {
    const std::string manifest = b.folder + ".jsonl";
    std::vector<std::string> args = {"--out-dir", "out-" + b.folder, "--manifest", manifest};
    args.insert(args.end(), b.chain.begin(), b.chain.end());
    args.push_back("--");
    args.insert(args.end(), inputs.begin(), inputs.end());
    const testprocess::Outcome r = testprocess::Run(cli, args);
    if (r.signal != 0) throw std::runtime_error(b.name + ": " + r.err);
    outputs.emplace_back(b.name, ReadText(manifest));
  }
  // Lines an earlier run never wrote, made from one it did: what a resumed
  // run must refuse cheaply (keys repeated, many keys, a long array, numbers
  // out of range, a skew where the chain has none, the older distances field).
  const std::string& first = outputs.front().second;
  const std::string line = first.substr(0, first.find('\n'));
  const std::size_t close = line.rfind('}');
  const auto before = [&](const std::string& members) {
    return line.substr(0, close) + members + line.substr(close) + "\n";
  };
  std::string manyKeys, zeros = "[0";
  for (int i = 0; i < 2000; ++i) manyKeys += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  for (int i = 0; i < 5000; ++i) zeros += ",0";
  zeros += "]";
  std::string votes = line;
  if (const std::size_t at = votes.find("\"votes\":"); at != std::string::npos)
    votes.insert(at + 8, "70000");
  outputs.emplace_back(
      "hostile", before(",\"width\":1") + before(manyKeys) + before(",\"zeros\":" + zeros) + votes +
                     "\n" + before(",\"skew\":{\"degrees\":90.000,\"confidence\":7.000}") +
                     before(",\"distances\":\"all\""));
  const testprocess::Outcome lines =
      testprocess::Run(cli, {"--json", inputs[0], "one.png", "edges", "lines=3"});
  const testprocess::Outcome skew = testprocess::Run(cli, {"--json", "--skew", inputs[0]});
  outputs.emplace_back("json-lines", lines.out);
  outputs.emplace_back("json-skew", skew.out);

  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("seed-", 0) == 0) fs::remove(e.path());
  std::size_t seeds = 0;
  for (const auto& [name, text] : outputs) {
    std::size_t n = 0;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      WriteText((dir / ("seed-" + name + "-" + std::to_string(++n))).string(),
                text.substr(at, end - at));
    // A run that wrote no line would leave the reader without its seeds.
    if (n == 0) throw std::runtime_error(name + ": no line written");
    seeds += n;
  }
  std::printf("make_json_seeds: %zu seeds in %s\n", seeds, dir.c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "make_json_seeds: %s\n", e.what());
  return 1;
}
