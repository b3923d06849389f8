#include "cli/OneOptions.hpp"

#include "cli/Names.hpp"
#include "cli/Options.hpp"
#include "cli/RunPaths.hpp"
#include "formats/PictureFile.hpp"

namespace {

// UsageError for an OUTPUT or votes FILE that can't be written as asked.
void CheckOutputNames(const TOneArguments& a) {
  // A name no picture can be written under is refused before any work.
  // Nor is a socket or a block device, which no picture is written to.
  for (const std::string* name : {&a.output, &a.votes})
    if (!name->empty() && *name != kStdio) {
      if (const std::string problem = WriteNameProblem(*name); !problem.empty())
        throw UsageError{problem};
      if (const std::string problem = OutputKindProblem(*name); !problem.empty())
        throw UsageError{problem};
    }
  // The votes picture is renamed after OUTPUT, so it may replace neither the
  // picture read nor the one just written (a device or named pipe written
  // into is replaced by neither).
  if (!a.votes.empty()) {
    TRunFiles withInput, withOutput;
    if (a.input != kStdio) withInput.Reads("the INPUT", a.input);
    withInput.Writes("the votes picture", a.votes, 1);
    if (a.output != kStdio) withOutput.Writes("the OUTPUT", a.output, 0);
    withOutput.Writes("the votes picture", a.votes, 1);
    withInput.Check();
    withOutput.Check();
  }
}

}  // namespace

TOneArguments ParseOne(const std::vector<std::string>& args) {
  TOneArguments a;
  std::size_t i = ScanOptions(args, a);
  if (i < args.size() && args[i] == "--") ++i;
  if (a.skewOnly) {
    if (!a.votes.empty()) throw UsageError{"--skew writes no votes picture"};
    if (args.size() - i != 1) throw UsageError{"--skew takes one INPUT and nothing else"};
    a.input = args[i];
    return a;
  }
  if (args.size() - i < 2) throw UsageError{"expected INPUT and OUTPUT"};
  if (a.jobs == 0) a.jobs = JobsFromEnvironment();
  a.input = args[i];
  a.output = args[i + 1];
  for (std::size_t c = i + 2; c < args.size(); ++c) {
    try {
      a.commands.push_back(ParseCommand(args[c]));
    } catch (UsageError& e) {
      if (LooksLikeOption(args[c]) && e.problem.rfind("unknown command", 0) == 0)
        e.problem += " (the options come before INPUT)";
      throw;
    }
  }
  if (a.allDistances) SearchEveryDistance(a.commands);
  if (!a.votes.empty()) {
    if (!HasVotingCommand(a.commands))
      throw UsageError{"--votes needs a lines or segments command"};
  }
  CheckOutputNames(a);
  return a;
}
