#include "cli/WorkItems.hpp"

#include <filesystem>
#include <map>

#include "cli/InputLists.hpp"
#include "cli/Names.hpp"
#include "cli/RunPaths.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> AllInputs(const TBatchArguments& batch) {
  std::vector<std::string> all = batch.inputs;
  for (const std::string& list : batch.inputsLists) {
    std::vector<std::string> listed = ReadList(list);
    all.insert(all.end(), listed.begin(), listed.end());
  }
  for (const std::string& list : batch.inputsNulLists) {
    std::vector<std::string> listed = ReadNulList(list);
    all.insert(all.end(), listed.begin(), listed.end());
  }
  if (all.empty()) throw UsageError{"no INPUT given and no line in the list"};
  return all;
}

// "'a' and 'b' would both be written to OUT/x.png; 'c', 'd' and 'e' would all
// be written to OUT/y.png", or empty when no two inputs share an output.
std::string SharedOutputs(const std::vector<std::string>& inputs,
                          const std::vector<std::string>& outputs,
                          const std::map<std::string, std::vector<std::size_t>>& byName) {
  std::string text;
  for (const auto& [name, positions] : byName) {
    if (positions.size() < 2) continue;
    if (!text.empty()) text += "; ";
    for (std::size_t k = 0; k < positions.size(); ++k)
      text += std::string(k == 0                      ? ""
                          : k + 1 == positions.size() ? " and "
                                                      : ", ") +
              QuotedName(inputs[positions[k]]);
    text += std::string(positions.size() == 2 ? " would both" : " would all") + " be written to " +
            ShownName(outputs[positions[0]]);
  }
  return text;
}

// Each input of the whole list with the names of its files: DIR/ and the
// input's file name with the format's suffix, the same in VDIR/.
struct TNamedItems {
  std::vector<TItem> all;
  std::map<std::string, std::vector<std::size_t>> byName;  // positions in `all` by file name
};

TNamedItems NameOutputs(const TBatchArguments& batch, const std::vector<std::string>& inputs) {
  TNamedItems named;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const fs::path name = fs::path(inputs[i]).filename();
    if (!HoldsNul(inputs[i]) && (name.empty() || name == "." || name == ".."))
      throw UsageError{QuotedName(inputs[i]) + " names no file"};
    const std::string file = fs::path(name).replace_extension(batch.suffix).string();
    TItem item{inputs[i], (fs::path(batch.outDir) / file).string(), {}, {}};
    if (!HoldsNul(inputs[i])) {
      if (!batch.votesDir.empty()) item.votes = (fs::path(batch.votesDir) / file).string();
      named.byName[file].push_back(i);
    }
    named.all.push_back(std::move(item));
  }
  return named;
}

// Over the whole list too, every one named. The manifest is written all
// through the run, each votes picture is renamed before its output.
void CheckRunFiles(const TBatchArguments& batch, const std::vector<TItem>& all) {
  TRunFiles files;
  for (const TItem& item : all)
    if (!HoldsNul(item.input)) files.Reads("the INPUT", item.input);
  for (const std::string& list : batch.inputsLists)
    if (list != kStdio) files.Reads("the --inputs list", list);
  for (const std::string& list : batch.inputsNulLists)
    if (list != kStdio) files.Reads("the --inputs0 list", list);
  for (const TItem& item : all) {
    if (HoldsNul(item.input)) continue;
    files.Writes("the output", item.output, 2);
    if (!item.votes.empty()) files.Writes("the votes picture", item.votes, 1);
  }
  if (batch.ManifestGiven()) files.Writes("the manifest", batch.manifest, 0);
  files.Check();
}

}  // namespace

std::vector<TItem> WorkItems(const TBatchArguments& batch) {
  const std::vector<std::string> inputs = AllInputs(batch);
  TNamedItems named = NameOutputs(batch, inputs);
  std::vector<std::string> outputs;
  for (const TItem& item : named.all) outputs.push_back(item.output);
  if (const std::string shared = SharedOutputs(inputs, outputs, named.byName); !shared.empty())
    throw UsageError{shared};
  CheckRunFiles(batch, named.all);
  std::vector<TItem> mine;
  for (std::size_t i = batch.shard - 1; i < named.all.size(); i += batch.shards)
    mine.push_back(std::move(named.all[i]));
  return mine;
}

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::string NulPathError(const std::string& path) {
  std::string shown;
  for (const char c : path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown + ": a path can't hold a NUL byte";
}
