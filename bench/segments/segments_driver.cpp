// The segment search on the bench pictures, for bench/segments/run.py:
//   segments_driver [--edges] [--threads N] [--distances auto|designed|all]
//                   [--repeat R] --params FILE PICTURE...
// FILE holds one search a line, NAME=VALUE words (see kFields and
// kFractionFields; band=FIRST:LAST in angle steps); a field not named keeps
// its default. For each picture and each search, one JSON line:
//   {"picture":"...","set":I,"ms":T,"reach":"all","segments":[[x0,y0,x1,y1],...]}
// with the ends in the loaded picture's pixels. With --edges the search runs
// on EdgesCommand's map, whose (x + 1, y + 1) is the picture's (x, y), and
// the ends are moved back by one. T is the edge map, the voting and the
// search, timed here so that neither reading the file nor the start of the
// process counts; with --repeat R the whole run of a picture is done R times
// and each search's least time is printed. The votes are made once a round
// and each search gets a copy of them, the copy not timed. --threads 1
// limits the core routines to the calling thread (pin the process with
// taskset too); 0, the default, leaves them every usable core.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/Errors.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughSegments.hpp"
#include "machine/Threads.hpp"

namespace {

// Every whole-number field of the search, by the name a parameter file uses.
struct TField {
  const char* name;
  std::int32_t THoughSegmentSearch::*member;
};
constexpr TField kFields[] = {
    {"count", &THoughSegmentSearch::Count},
    {"min-votes", &THoughSegmentSearch::MinVotes},
    {"min-length", &THoughSegmentSearch::MinLength},
    {"max-gap", &THoughSegmentSearch::MaxGap},
    {"corridor-bins", &THoughSegmentSearch::CorridorBins},
};
// And every fractional one.
struct TFractionField {
  const char* name;
  double THoughSegmentSearch::*member;
};
constexpr TFractionField kFractionFields[] = {
    {"min-fullness", &THoughSegmentSearch::MinFullness},
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "segments_driver: %s\n", message.c_str());
  std::exit(2);
}

int WholeNumber(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size()) Fail(what + ": not a whole number: " + text);
  return value;
}

double Fraction(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size()) Fail(what + ": not a number: " + text);
  return value;
}

THoughSegmentSearch ParseSearch(const std::string& line) {
  THoughSegmentSearch search;
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) Fail("expected NAME=VALUE: " + word);
    const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
    if (name == "band") {
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) Fail("band=FIRST:LAST: " + value);
      search.Band = {WholeNumber(value.substr(0, colon), name),
                     WholeNumber(value.substr(colon + 1), name)};
      continue;
    }
    const auto fraction = std::find_if(std::begin(kFractionFields), std::end(kFractionFields),
                                       [&](const TFractionField& f) { return name == f.name; });
    if (fraction != std::end(kFractionFields)) {
      search.*(fraction->member) = Fraction(value, name);
      continue;
    }
    const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                    [&](const TField& f) { return name == f.name; });
    if (field == std::end(kFields)) Fail("no such field: " + name);
    search.*(field->member) = WholeNumber(value, name);
  }
  return search;
}

// The designed reach, -500..499, holds every line only while no pixel is
// farther than 499 from the top-left one.
TDistances DistancesFor(const std::string& choice, int width, int height) {
  if (choice == "designed") return TDistances::Designed;
  if (choice == "all") return TDistances::All;
  const double farthest = std::hypot(double(width - 1), double(height - 1));
  return farthest <= kDistanceOffset - 1 ? TDistances::Designed : TDistances::All;
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

struct TOptions {
  bool edges = false;
  int threads = 0;
  int repeat = 1;
  std::string distances = "auto";
  std::vector<THoughSegmentSearch> searches;
  std::vector<std::string> pictures;
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  std::string params;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--edges")
      o.edges = true;
    else if (a == "--threads")
      o.threads = WholeNumber(value(), a);
    else if (a == "--repeat")
      o.repeat = std::max(1, WholeNumber(value(), a));
    else if (a == "--distances")
      o.distances = value();
    else if (a == "--params")
      params = value();
    else if (a.starts_with("--"))
      Fail("unknown option " + a);
    else
      o.pictures.push_back(a);
  }
  if (o.distances != "auto" && o.distances != "designed" && o.distances != "all")
    Fail("--distances auto, designed or all");
  if (params.empty()) Fail("--params FILE is needed");
  std::ifstream file(params);
  if (!file) Fail("can't read " + params);
  for (std::string line; std::getline(file, line);)
    if (line.find_first_not_of(" \t") != std::string::npos) o.searches.push_back(ParseSearch(line));
  if (o.searches.empty()) Fail(params + " holds no search");
  return o;
}

struct TResult {
  double ms = 1e300;
  std::vector<THoughSegment> segments;
};

// One round over a picture: every search's time and segments.
void RunPicture(const TBitmap& loaded, const TOptions& o, std::vector<TResult>& results) {
  const auto start = std::chrono::steady_clock::now();
  TBitmap edges;
  if (o.edges) EdgesCommand(loaded, edges);
  const TBitmap& searched = o.edges ? edges : loaded;
  const THoughReach reach = ReachFor(DistancesFor(o.distances, loaded.Width(), loaded.Height()),
                                     searched.Width(), searched.Height());
  // Searches of one band share the votes; a band votes only its own rows.
  THoughCounter votes;
  TTrigTable sinTable, cosTable;
  InitHough(votes, sinTable, cosTable, reach);
  HoughVote(searched, votes, sinTable, cosTable, reach, o.searches.front().Band);
  const double prepared = Milliseconds(start);
  THoughBand voted = o.searches.front().Band;
  for (std::size_t s = 0; s < o.searches.size(); ++s) {
    THoughSegmentSearch search = o.searches[s];
    search.Reach = reach;
    double extra = 0;
    if (!(search.Band == voted)) {
      const auto again = std::chrono::steady_clock::now();
      votes = THoughCounter();
      InitHough(votes, sinTable, cosTable, reach);
      HoughVote(searched, votes, sinTable, cosTable, reach, search.Band);
      voted = search.Band;
      extra = Milliseconds(again);
    }
    THoughCounter counter = votes;
    const auto found = std::chrono::steady_clock::now();
    std::vector<THoughSegment> segments =
        FindHoughSegments(searched, counter, sinTable, cosTable, search);
    const double ms = prepared + extra + Milliseconds(found);
    if (ms < results[s].ms) results[s] = {ms, std::move(segments)};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions o = ParseOptions(argc, argv);
  std::unique_ptr<TThreadLimit> limit;
  if (o.threads > 0) limit = std::make_unique<TThreadLimit>(o.threads);
  try {
    for (const std::string& path : o.pictures) {
      const TBitmap loaded = LoadPictureFile(path);
      std::vector<TResult> results(o.searches.size());
      for (int r = 0; r < o.repeat; ++r) RunPicture(loaded, o, results);
      const double shift = o.edges ? 1 : 0;
      const bool all =
          DistancesFor(o.distances, loaded.Width(), loaded.Height()) == TDistances::All;
      for (std::size_t s = 0; s < results.size(); ++s) {
        std::string line = "{\"picture\":" + JsonString(path) + ",\"set\":" + std::to_string(s);
        char number[64];
        std::snprintf(number, sizeof number, ",\"ms\":%.3f", results[s].ms);
        line += number;
        line += all ? ",\"reach\":\"all\"" : ",\"reach\":\"designed\"";
        line += ",\"segments\":[";
        bool first = true;
        for (const THoughSegment& g : results[s].segments) {
          std::snprintf(number, sizeof number, "%s[%.3f,%.3f,%.3f,%.3f]", first ? "" : ",",
                        g.X0 - shift, g.Y0 - shift, g.X1 - shift, g.Y1 - shift);
          line += number;
          first = false;
        }
        std::puts((line + "]}").c_str());
      }
      std::fflush(stdout);
    }
  } catch (const Exception& e) {
    Fail(e.what());
  }
  return 0;
}
