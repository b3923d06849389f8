/*
 * Turns COMMAND words into TCommand values and writes them back as text. It also checks a chain's
 * memory and output sizes before any work, and runs the chain over one picture. ParseCommand reads
 * the name and hands the rest to ReadParameters. The values start at each parameter's fallback,
 * and given[] records which ones the text set. RunCommands passes each command's result from
 * buffers.next into buffers.shown, or into buffers.straightened for a command that replaces the
 * loaded picture. Only the last voting command gets the votes counter, a rule that ChainMemory
 * follows when it charges the votes picture.
 */
#include "cli/Commands.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "cli/Names.hpp"
#include "commands/ImageCommands.hpp"
#include "commands/LineReport.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PictureLimits.hpp"

namespace {

// Set by RunCommands whenever a command reports a corner-only search, and never cleared here. It
// is atomic so that RunCommands calls running at the same time can set it.
std::atomic<bool> cornerOnlySearched{false};

// "count, a whole number from 0 to 1000000; distances, designed or all".
std::string ParametersText(const TCommandInfo& c) {
  std::string text;
  // The '; ' goes only between entries, never before the first.
  for (const TParameter& p : c.parameters)
    text += (text.empty() ? "" : "; ") + std::string(p.name) + ", " + ValueRangeText(p);
  return text;
}

// Whether the command votes, and so may keep its counts for --votes.
bool IsVoting(const TCommand& c) {
  return c.info->kind == TCommandKind::Lines || c.info->kind == TCommandKind::Segments;
}

// The last of the commands that votes; commands.size() when none does.
std::size_t LastVoting(const std::vector<TCommand>& commands) {
  // Starting at commands.size() means that, when no command votes, no index equals it, so no
  // command receives the votes counter or keeps a votes picture.
  std::size_t last = commands.size();
  for (std::size_t i = 0; i < commands.size(); ++i)
    if (IsVoting(commands[i])) last = i;
  return last;
}

// " (did you mean 'lines'?)" for the nearest of `names`, or nothing.
std::string Suggestion(std::string_view word, const std::vector<std::string>& names) {
  const std::string nearest = NearestName(word, names);
  // An empty nearest name adds nothing to the message.
  return nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
}

// Reads the parameters of `text` after the command's name, from `at` on:
// "=VALUE" for the first, then ",PARAMETER=VALUE" for any.
void ReadParameters(TCommand& command, std::size_t at) {
  const std::string& text = command.text;
  const TCommandInfo& c = *command.info;
  // Every such message lists the parameters the command does take.
  const auto wrong = [&](const std::string& what) {
    return UsageError{QuotedName(text) + ": " + what + "; the parameters of " + c.name + ": " +
                      ParametersText(c)};
  };
  std::vector<std::string> names;
  for (const TParameter& p : c.parameters) names.push_back(p.name);
  // Each pass reads the part between at, which is an '=' or a ',', and the next comma. bare holds
  // only on the first pass after '=', and that part is the first parameter's value with no name.
  // For "lines=20,distances=all", the first pass sets the first parameter from "20", and the next
  // pass splits "distances=all" at its '='.
  for (bool bare = text[at] == '='; at < text.size(); bare = false) {
    const std::size_t end = std::min(text.find(',', at + 1), text.size());
    const std::string part = text.substr(at + 1, end - at - 1);
    at = end;
    const std::size_t eq = bare ? 0 : part.find('=');
    if (eq == std::string::npos)
      throw wrong(c.name + std::string(" takes PARAMETER=VALUE after a comma, not ") +
                  QuotedName(part));
    const std::string name = bare ? c.parameters[0].name : part.substr(0, eq);
    const TParameter* p = c.Parameter(name);
    if (p == nullptr)
      throw wrong(c.name + std::string(" has no parameter ") + QuotedName(name) +
                  Suggestion(name, names));
    const std::size_t i = c.IndexOf(name);
    // This also refuses the first parameter when it is given bare and then again by name.
    if (command.given[i]) throw wrong(c.name + std::string(" takes ") + name + " once");
    const std::optional<TValue> value =
        ParseValue(*p, std::string_view(part).substr(bare ? 0 : eq + 1));
    if (!value) throw wrong(ParameterPlaceholder(*p) + " must be " + ValueRangeText(*p));
    command.values[i] = *value;
    command.given[i] = true;
  }
}

}  // namespace

TCommand ParseCommand(const std::string& text) {
  // The name ends at the first '=' or ','; with neither, npos is capped to the whole text.
  const std::size_t end = std::min(text.find_first_of("=,"), text.size());
  const std::string name = text.substr(0, end);
  const TCommandInfo* c = FindCommand(name);
  if (c == nullptr) {
    std::vector<std::string> names;
    for (const TCommandInfo& info : CommandTable()) names.push_back(info.name);
    throw UsageError{"unknown command " + QuotedName(text) + Suggestion(name, names)};
  }
  // Every parameter starts at its fallback and marked not given, so text with no parameters yields
  // all fallbacks.
  TCommand command{text, c, FallbackValues(*c), std::vector<bool>(c->parameters.size())};
  if (end == text.size()) return command;
  // A command without parameters refuses anything after its name, even a lone ','.
  if (c->parameters.empty())
    throw UsageError{QuotedName(text) + ": " + c->name + " takes no value"};
  ReadParameters(command, end);
  return command;
}

std::string CommandText(const TCommand& command) {
  std::string text = command.info->name;
  const std::vector<TParameter>& parameters = command.info->parameters;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const TParameter& p = parameters[i];
    // A value equal to its fallback is left out unless the parameter is always written. The first
    // parameter is written as "=VALUE" and the others as ",NAME=VALUE", the forms ReadParameters
    // reads. If the first is left out, the text goes from the name straight to a ','.
    if (!p.alwaysWritten && command.values[i] == p.fallback) continue;
    text += (i == 0 ? "=" : "," + std::string(p.name) + "=") + ValueText(p, command.values[i]);
  }
  return text;
}

bool HasLinesCommand(const std::vector<TCommand>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const TCommand& c) { return c.info->kind == TCommandKind::Lines; });
}

bool HasVotingCommand(const std::vector<TCommand>& commands) {
  return std::any_of(commands.begin(), commands.end(), [](const TCommand& c) {
    return c.info->kind == TCommandKind::Lines || c.info->kind == TCommandKind::Segments;
  });
}

bool HasSegmentsCommand(const std::vector<TCommand>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const TCommand& c) { return c.info->kind == TCommandKind::Segments; });
}

bool HasDeskewCommand(const std::vector<TCommand>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const TCommand& c) { return c.info->kind == TCommandKind::Deskew; });
}

void SearchEveryDistance(std::vector<TCommand>& commands) {
  if (!HasVotingCommand(commands))
    throw UsageError{"--all-distances needs a lines or segments command"};
  for (TCommand& c : commands) {
    if (c.info->Parameter("distances") == nullptr) continue;
    const std::size_t i = c.info->IndexOf("distances");
    const TParameter& p = c.info->parameters[i];
    // Only a different value the user gave is refused; distances=all given outright, or a value
    // never given, becomes All.
    if (c.given[i] && c.values[i] != TValue(TDistances::All))
      throw UsageError{QuotedName(c.text) + ": " + p.name + "=" + ValueText(p, c.values[i]) +
                       " and --all-distances disagree"};
    c.values[i] = TValue(TDistances::All);
  }
}

// Walks the chain with the picture size each command will see. While CheckLinesMemory runs,
// failing points at the command under check, and it is null again only after every check has
// passed. The return value is the largest peak of the commands that search every distance, and 0
// when none does.
std::uint64_t ChainMemory(const std::vector<TCommand>& commands, int width, int height,
                          bool votesPicture, std::uint64_t memory, const TCommand*& failing) {
  const std::size_t lastLines = LastVoting(commands);
  std::uint64_t most = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const TCommand& c = commands[i];
    if (IsVoting(c)) {
      const auto distances = TDistances(c.values[c.info->IndexOf("distances")]);
      // A segments search of any count but 0 takes cells, as lines of a
      // count above 0 clear them.
      const std::int32_t count =
          c.values[c.info->IndexOf("count")] == kNoLimit ? 1 : c.values[c.info->IndexOf("count")];
      const TVotesKept kept =
          i == lastLines && votesPicture ? TVotesKept::Picture : TVotesKept::Nothing;
      failing = &c;
      CheckLinesMemory(distances, width, height, count, kept, memory);
      if (distances == TDistances::All)
        most = std::max(most, LinesPeakBytes(distances, width, height, count, kept));
    }
    if (c.info->kind == TCommandKind::Edges) {
      // Each edges command makes the following commands see a picture 2 pixels larger on each
      // axis, so 640x480 becomes 642x482. A side within 2 of INT32_MAX stays as it is rather than
      // overflowing.
      width = width < INT32_MAX - 2 ? width + 2 : width;
      height = height < INT32_MAX - 2 ? height + 2 : height;
    }
  }
  failing = nullptr;
  return most;
}

bool SearchedOnlyNearTheCorner() { return cornerOnlySearched; }

const std::string kCornerOnlyNote =
    "linefinder-cli: note: " + CornerOnlyNote("--all-distances") + "\n";

const TBitmap& RunCommands(const std::vector<TCommand>& commands, const TBitmap& source,
                           TCommandBuffers& buffers, THoughCounter* votes, const TRunHooks& hooks,
                           const TCommand*& failing) {
  const std::size_t lastLines = LastVoting(commands);
  // The shown picture is the source until a command makes another; the
  // loaded one until a command that replaces it (deskew) makes another.
  const TBitmap* shown = &source;
  const TBitmap* loaded = &source;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const TCommand& c = commands[i];
    // Set before the command runs, so that a caller catching its exception knows which command
    // failed.
    failing = &c;
    if (hooks.started) hooks.started(c, i, commands.size());
    std::vector<THoughLine> drawn;
    std::vector<THoughSegment> segments;
    TSkew skew;
    bool cornerOnly = false;
    // RunCommand writes its picture into buffers.next; drawn, segments, skew and cornerOnly are
    // fresh for each command.
    RunCommand(*c.info, {*loaded, *shown, c.values, &buffers.next, &drawn,
                         i == lastLines ? votes : nullptr, &skew, &segments, &cornerOnly});
    if (cornerOnly) cornerOnlySearched = true;
    if (hooks.ended) hooks.ended();
    if (c.info->kind == TCommandKind::Lines && hooks.linesDone)
      hooks.linesDone(TLinesResult{i + 1, shown->Width(), shown->Height(), std::move(drawn)});
    if (c.info->kind == TCommandKind::Segments && hooks.segmentsDone)
      hooks.segmentsDone(
          TSegmentsResult{i + 1, shown->Width(), shown->Height(), std::move(segments)});
    if (c.info->kind == TCommandKind::Deskew && hooks.skewDone)
      hooks.skewDone(TSkewResult{i + 1, buffers.next.Width(), buffers.next.Height(), skew});
    // Swapping, rather than copying, makes the result both the loaded and the shown picture, and
    // leaves the old buffer in next for the following command.
    if (c.info->replacesLoaded) {
      buffers.straightened.Swap(buffers.next);
      shown = loaded = &buffers.straightened;
      continue;
    }
    // loaded is left alone, so a later binarize, edges or lines still starts from the loaded
    // picture.
    buffers.shown.Swap(buffers.next);
    shown = &buffers.shown;
  }
  failing = nullptr;
  // The result is either source itself or one of the buffers, so it refers to storage the caller
  // owns.
  return *shown;
}

// Predicts the output sizes without running the commands. It returns an empty string when both the
// output and the votes picture fit their formats, and otherwise a message naming the file.
std::string ResultSizeProblem(const std::vector<TCommand>& commands, int width, int height,
                              const std::string& output, const std::string& votes) {
  // The sizes as RunCommands changes them: binarize and edges make the shown
  // picture from the loaded one (edges 2 pixels larger on each axis), lines
  // keeps the shown one's size, and deskew keeps the loaded one's size.
  std::int64_t loadedW = width, loadedH = height, shownW = width, shownH = height;
  std::int64_t votesW = 0, votesH = 0;
  for (const TCommand& c : commands) {
    switch (c.info->kind) {
      case TCommandKind::Binarize:
      case TCommandKind::Deskew:
        shownW = loadedW;
        shownH = loadedH;
        break;
      case TCommandKind::Edges:
        // This is loaded + 2 and not shown + 2, so two edges commands in a row still give 642x482
        // for a 640x480 picture.
        shownW = loadedW + 2;
        shownH = loadedH + 2;
        break;
      case TCommandKind::Lines:
      case TCommandKind::Segments: {
        const bool every = c.values[c.info->IndexOf("distances")] == TValue(TDistances::All);
        // A later voting command overwrites these values, so the last one sets the votes picture's
        // size.
        votesH = kAngleSteps;
        votesW = kDesignedReach.Bins;
        // A side beyond the readers' limit fails in the lines command itself,
        // with its own message.
        if (every && WithinPictureLimits(shownW, 1) && WithinPictureLimits(1, shownH))
          votesW = WholePictureReach(int(shownW), int(shownH)).Bins;
        break;
      }
    }
  }
  // Standard output is always written as BMP; a named file takes the format its name selects.
  const std::string outputFormat = output == kStdio ? BmpFormat().name : FormatForName(output).name;
  if (const std::string problem = SizeProblem(shownW, shownH, outputFormat); !problem.empty())
    return (output == kStdio ? std::string("standard output") : output) + ": " + problem;
  // The votes picture is checked only when a file is named for it and some voting command would
  // make one.
  if (!votes.empty() && votesW > 0)
    if (const std::string problem = SizeProblem(votesW, votesH, FormatForName(votes).name);
        !problem.empty())
      return votes + ": " + problem;
  return {};
}
