/*
 * Builds the single option table once and reads the leading options of either command-line form
 * from it. Each row carries a help text and a setter for each form, and ScanOptions picks one
 * through a pointer to member. ModeOf runs first over the raw arguments: --help or --version wins
 * outright, and --out-dir makes the run a batch. Scan then checks each word's row against the form
 * before looking at its value, parses the value in one of its spellings, and calls the form's
 * setter. JobsNumber and JobsFromEnvironment turn --jobs and LINEFINDER_THREADS into a thread
 * count.
 */
#include "cli/Options.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "cli/Names.hpp"
#include "formats/PictureFile.hpp"
#include "machine/Threads.hpp"
#include "machine/WholeNumber.hpp"

namespace {

// The ceiling handed to WholeNumber for both K and N of --shard, and the bound printed in its
// error.
constexpr std::uint64_t kMostShards = 1000000000;

// "A, B or C".
std::string Listed(const std::vector<std::string>& items, const std::string& last = " or ") {
  // Separators go between items: for {"png", "bmp", "jpg"} the text is "png" + ", bmp" + " or
  // jpg"; one item comes back alone and an empty list as an empty string.
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
  return text;
}

// The suffixes of a batch's outputs, the default first: each written
// format's usual one, ".png", ".bmp", ".jpg".
std::vector<std::string> OutputSuffixes() {
  // The batch's default suffix goes first, and each format whose usual suffix equals it is
  // skipped, so it appears once; MakeTable relies on this order to mark the default.
  const std::string fallback = TBatchArguments().suffix;
  std::vector<std::string> suffixes{fallback};
  for (const TPictureFormat& f : PictureFormats())
    if (f.suffixes[0] != fallback) suffixes.push_back(f.suffixes[0]);
  return suffixes;
}

// What --format is given: an output suffix without its dot, "png".
std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  // substr(1) drops the first character, the dot, so ".png" becomes "png".
  for (const std::string& suffix : OutputSuffixes()) names.push_back(suffix.substr(1));
  return names;
}

// Any suffix of a written format names it, as an OUTPUT's name does (jpeg
// is jpg); its outputs get its usual one.
void SetFormat(TBatchArguments& batch, const std::string& name) {
  for (const TPictureFormat& f : PictureFormats())
    for (const char* suffix : f.suffixes)
      if (name == suffix + 1) {
        batch.suffix = f.suffixes[0];
        return;
      }
  // Only the usual suffixes are listed, though any suffix of a format is accepted above.
  throw UsageError{"--format " + ShownName(name) + ": the format must be " + Listed(FormatNames())};
}

void SetShard(TBatchArguments& batch, const std::string& text) {
  // Without a slash, substr(0, npos) keeps the whole text for K and N stays nullopt, so "3" is
  // refused.
  const std::size_t slash = text.find('/');
  const auto k = WholeNumber(std::string_view(text).substr(0, slash), kMostShards);
  const auto n = slash == std::string::npos
                     ? std::nullopt
                     : WholeNumber(std::string_view(text).substr(slash + 1), kMostShards);
  // "2/5" passes with K = 2 and N = 5; "0/5" fails K >= 1 and "6/5" fails K <= N.
  if (!k || !n || *k < 1 || *k > *n)
    throw UsageError{
        "--shard " + ShownName(text) +
        ": expected K/N with whole numbers 1 <= K <= N <= " + std::to_string(kMostShards)};
  // K stays counted from 1 here; the --shard help compares i mod N with K - 1.
  batch.shard = std::size_t(*k);
  batch.shards = std::size_t(*n);
}

template <class TArguments>
void SetJobs(TArguments& arguments, const std::string& value) {
  // The value goes into the error label through ShownName, so a control byte in it can't reach the
  // terminal raw.
  arguments.jobs = JobsNumber("--jobs " + ShownName(value), value);
}

std::vector<TOption> MakeTable() {
  // Appended to "--json" and "--votes" to make their notInBatch messages.
  const std::string forOnePicture =
      " is for one picture; with --out-dir the manifest has the lines and --votes-dir the votes "
      "pictures";
  // After the erase this holds only the non-default suffixes, which the --out-dir help lists after
  // "(or".
  std::vector<std::string> otherSuffixes = OutputSuffixes();
  const std::string fallbackSuffix = otherSuffixes.front();
  otherSuffixes.erase(otherSuffixes.begin());
  std::vector<std::string> formats = FormatNames();
  // The front is the default because OutputSuffixes puts the fallback first.
  formats.front() += " (the default)";
  return {
      {.name = "--out-dir",
       .shown = "DIR",
       .needs = "a folder DIR",
       .asks = TMode::Batch,
       .batch = {"the folder of the outputs, made when missing: each output is DIR/ and the "
                 "INPUT's file name with its extension replaced by " +
                     fallbackSuffix + " (or " + Listed(otherSuffixes) +
                     " with --format), byte for byte what the form with one INPUT writes under "
                     "that name.",
                 [](TBatchArguments& b, const std::string& v) { b.outDir = v; }}},
      {.name = "--all-distances",
       .one = {"every lines command searches every distance a line through its picture can have, "
               "-D to D with D = ceil(sqrt((W - 1)^2 + (H - 1)^2)) for a W x H picture, instead "
               "of -500 to 499 from the top-left pixel, which on a photograph is only its "
               "top-left corner: on a 4000 x 3000 photograph of a rocket on its launch pad, all "
               "ten lines lie on the leftmost tower, while with --all-distances they lie on the "
               "rocket and the towers all over the picture. It is distances=all for every lines "
               "and segments command; one that says distances=designed is refused. The tables, "
               "JSON and "
               "manifest show those distances, and a votes picture is 2D + 1 pixels wide (column "
               "= distance + D). A picture whose 1024 x (2D + 1) counts would not fit the "
               "machine's memory fails before any work. Needs a lines or segments command.",
               [](TOneArguments& a, const std::string&) { a.allDistances = true; }},
       .batch = {"as above, for every INPUT.",
                 [](TBatchArguments& b, const std::string&) { b.allDistances = true; }}},
      {.name = "--json",
       .notInBatch = "--json" + forOnePicture,
       .one =
           {"each lines command prints, instead of its table, one JSON object on one line:\n"
            " {\"command\":K,\"width\":W,\"height\":H,\"lines\":[{\"step\":S,\"degrees\":D,\n"
            " \"distance\":R,\"votes\":V,\"from\":{\"x\":X0,\"y\":Y0},\"to\":{\"x\":X1,\"y\":Y1}},"
            "...]}\n"
            "K is the command's position among all COMMANDs, counted from 1; W x H is the size "
            "of the picture the lines are drawn on; S, D, R and V are those of the table, D "
            "with its 8 decimals. from and to are the two pixels the line paints that lie "
            "farthest apart along it, from being the one with the smaller x (the smaller y "
            "when x is the same); both are null when the line paints no pixel of the picture. "
            "A segments command prints instead of its table\n"
            " {\"command\":K,\"width\":W,\"height\":H,\"segments\":[{\"from\":{\"x\":X0,\"y\":Y0},"
            "\n"
            " \"to\":{\"x\":X1,\"y\":Y1},\"length\":L,\"pixels\":N,\"step\":S,\"distance\":R,\n"
            " \"votes\":V},...]}\n"
            "with the numbers of its table (X0 to L with two decimals). The ends are in the "
            "pixels of the picture segments ran on, W x H, the top-left pixel's centre being "
            "(0, 0); an edge map is 2 pixels larger than the loaded picture, so its (x + 1, "
            "y + 1) is the loaded picture's (x, y). "
            "A deskew command prints instead of its skew line\n"
            " {\"command\":K,\"width\":W,\"height\":H,\"skew\":{\"degrees\":D,\"confidence\":C}}",
            [](TOneArguments& a, const std::string&) { a.json = true; }}},
      {.name = "--skew",
       .shown = "INPUT",
       .notInBatch =
           "--skew is for one picture; with --out-dir the manifest has each page's skew from a "
           "deskew command",
       .one = {"prints the skew of INPUT as the deskew command finds it, as "
               "skew<TAB>DEGREES<TAB>CONFIDENCE (with --json: {\"skew\":{\"degrees\":D,"
               "\"confidence\":C}}), and writes no picture: it takes no OUTPUT, no COMMAND and "
               "no --votes.",
               [](TOneArguments& a, const std::string&) { a.skewOnly = true; }}},
      {.name = "--votes",
       .shown = "FILE",
       .needs = "a FILE",
       .notInBatch = "--votes" + forOnePicture,
       .one = {"also writes the vote counts of the last lines or segments command, as they are "
               "before any line is drawn or segment taken, as a grey picture 1000 pixels wide (2D "
               "+ 1 with --all-distances) "
               "and 1024 high: row = step, column = distance + 500 (+ D), brightness round(255 x "
               "ln(1 + votes) / ln(1 + the most votes of any cell)), brighter for more votes on a "
               "logarithmic scale and all black when no cell has a vote. Its format by FILE's "
               "name, as OUTPUT's. FILE can't be -, INPUT or OUTPUT (the same file, or the same "
               "path when it doesn't exist yet). Needs a lines or segments command. A size FILE's "
               "format "
               "can't hold fails once INPUT is read, before any COMMAND runs, and no file is "
               "written.",
               [](TOneArguments& a, const std::string& v) {
                 // Refused when Scan calls this setter, so a "-" never reaches a.votes.
                 if (v == kStdio) throw UsageError{"--votes can't write to standard output"};
                 a.votes = v;
               }}},
      {.name = "--jobs",
       .shortName = "-j",
       .shown = "N",
       .needs = "a number N",
       .one = {"the threads the commands may use (default: LINEFINDER_THREADS, else the cores "
               "this process may use). Give 1 when many of these processes run at once (GNU "
               "parallel, xargs -P, a scheduler's tasks that share cores), so that each keeps to "
               "one core instead of starting threads on top of the others'.",
               SetJobs<TOneArguments>},
       .batch = {"the pictures worked on at once, each on one core (default: LINEFINDER_THREADS, "
                 "else as many as the cores this process may use: its CPU affinity and the "
                 "cgroup's CPU quota). At most about N + 1 pictures are in memory at a time, "
                 "whatever the number of INPUTs.",
                 SetJobs<TBatchArguments>}},
      {.name = "--format",
       .shown = "F",
       .needs = Listed(FormatNames()),
       .batch = {"the outputs' format: " + Listed(formats) +
                     ", each written as the form with one INPUT writes a name with that suffix "
                     "(a JPEG at quality 95 with full-resolution colour).",
                 SetFormat}},
      {.name = "--resume",
       .batch = {"skips an INPUT whose output exists, isn't empty and is newer than it (and, with "
                 "--votes-dir, whose votes picture does too), trusting its age alone, whatever "
                 "COMMANDs made it. With --manifest, only when FILE holds its ok line of the same "
                 "COMMANDs, each with every parameter's value, and the same --format; that line "
                 "is checked to be exactly the line this run writes for its INPUT and kept, "
                 "written again with the status skipped. A line of a manifest that recorded the "
                 "lines commands' distances in a field \"distances\" of its own is read as the "
                 "same COMMANDs and written again as this run writes it. A line that is no line "
                 "this program writes (broken JSON, invalid UTF-8, fields that don't agree, lines "
                 "or a skew this run can't find, an output no longer of its size) is dropped "
                 "with a warning on standard error and its INPUT done again, as is every other "
                 "INPUT, so the manifest after a resumed run is complete. Before any work FILE, "
                 "which must then be a regular file (anything else is refused), is replaced at "
                 "once by the lines of inputs outside this run, kept as they were, and then the "
                 "kept lines; the new lines follow, so a run killed at any moment loses no "
                 "earlier line. A line longer than any this run could write is dropped unread. "
                 "Before any of it, the run removes "
                 "the temporaries a killed run may have left for the outputs and votes pictures "
                 "it is about to write, and no other file.",
                 [](TBatchArguments& b, const std::string&) { b.resume = true; }}},
      {.name = "--manifest",
       .shown = "FILE",
       .needs = "a file FILE",
       .batch = {"the manifest, into FILE instead of standard output, each line as soon as the "
                 "lines before it, so that however the run ends (even by SIGKILL) FILE holds "
                 "whole lines; when it fills up, it is cut back to the end of its last whole line "
                 "and the run fails with status 1. FILE is written in place (with --resume, "
                 "replaced first by the earlier lines it keeps), never through a "
                 "symbolic link: one there is refused.",
                 [](TBatchArguments& b, const std::string& v) { b.manifest = v; }}},
      {.name = "--shard",
       .shown = "K/N",
       .needs = "K/N",
       .batch = {"only the INPUTs at positions i (from 0, over the whole list) with i mod N = K - "
                 "1, 1 <= K <= N: N runs given the same list, on as many machines, share the "
                 "work and do every INPUT once.",
                 SetShard}},
      {.name = "--inputs",
       .shown = "LIST",
       .needs = "a file LIST",
       .batch = {"more INPUTs, from the file LIST, one a line; - reads the list from standard "
                 "input. A line that holds a NUL byte fails as its INPUT (no path can hold one). "
                 "Given more than once, the lists are read in the order given.",
                 [](TBatchArguments& b, const std::string& v) { b.inputsLists.push_back(v); }}},
      {.name = "--inputs0",
       .shown = "LIST",
       .needs = "a file LIST",
       .batch = {"the same for a list of paths each ended by a NUL byte, as find -print0 writes "
                 "it (and xargs -0 reads it); a newline there belongs to a path. These INPUTs "
                 "come after those of every --inputs, and several lists are read in order.",
                 [](TBatchArguments& b, const std::string& v) { b.inputsNulLists.push_back(v); }}},
      {.name = "--votes-dir",
       .shown = "VDIR",
       .needs = "a folder VDIR",
       .batch = {"the votes picture (see --votes) of each INPUT's last lines or segments "
                 "command, into VDIR, made when missing, named as its output. Needs a lines or "
                 "segments command.",
                 [](TBatchArguments& b, const std::string& v) { b.votesDir = v; }}},
      {.name = "--help",
       .shortName = "-h",
       .asks = TMode::Help,
       .one = {"prints a summary of the usage and exits."}},
      {.name = "--version",
       .asks = TMode::Version,
       .one = {"prints the program's name and version and exits."}},
  };
}

// Matches exact words only, the long name or the short one; glued values such as "-j4" are
// NamedIn's job.
const TOption* OptionNamed(std::string_view name) {
  for (const TOption& o : OptionTable())
    if (o.Is(name) || (!o.shortName.empty() && name == o.shortName)) return &o;
  return nullptr;
}

bool StartsWith(const std::string& text, const std::string& start) {
  // rfind starting at position 0 can only match there, which makes this a prefix test.
  return text.rfind(start, 0) == 0;
}

// --help and --version are read before either form's options (ModeOf).
bool InForm(const TOption& o, bool batch) {
  // --help and --version count as part of both forms even though a form's help for them may be
  // empty, so Scan never refuses them as belonging to the other form.
  return o.asks == TMode::Help || o.asks == TMode::Version ||
         (batch ? o.batch.Taken() : o.one.Taken());
}

struct TGivenOption {
  const TOption* option;
  std::string value;
};

// The option of the table at args[i] and its value, advancing i past a
// value given as the next word; nullopt when args[i] is none of the table's.
std::optional<TGivenOption> OptionAt(const std::vector<std::string>& args, std::size_t& i) {
  // Rows are tried in table order and the first match wins.
  const std::string& arg = args[i];
  for (const TOption& o : OptionTable()) {
    const bool named = arg == o.name || (!o.shortName.empty() && arg == o.shortName);
    if (!o.TakesValue()) {
      // An option without a value matches only its exact name; "--json=1" matches no row and ends
      // as an unknown option.
      if (named) return TGivenOption{&o, {}};
      continue;
    }
    std::string value;
    if (named) {
      // A value option given as the last word has nothing to take.
      if (i + 1 == args.size()) throw UsageError{arg + " needs " + o.needs};
      // Advancing the caller's i makes Scan's ++i step past the value, so the value is never read
      // as an option.
      value = args[++i];
    } else if (StartsWith(arg, o.name + "=")) {
      value = arg.substr(o.name.size() + 1);
    } else if (!o.shortName.empty() && StartsWith(arg, o.shortName)) {
      // "-j4" gives value "4"; a bare "-j" has already matched as named above.
      value = arg.substr(o.shortName.size());
    } else {
      continue;
    }
    // "--out-dir=", "-j ''" and the like are refused here, naming the long form of the option.
    if (value.empty()) throw UsageError{o.name + " needs " + o.needs};
    return TGivenOption{&o, value};
  }
  return std::nullopt;
}

// The row a word names, whatever its value: "--name", "--name=...", "-jN".
const TOption* NamedIn(const std::string& arg) {
  // The text before any '=' names the row, so "--format=png" finds --format; "-j4" has no '=' and
  // is found by the short-name prefix below.
  if (const TOption* o = OptionNamed(arg.substr(0, arg.find('='))); o != nullptr) return o;
  for (const TOption& o : OptionTable())
    if (o.TakesValue() && !o.shortName.empty() && StartsWith(arg, o.shortName)) return &o;
  return nullptr;
}

// An option of the other form, told before its value is looked at.
[[noreturn]] void RefuseOtherForm(const TOption& option, bool batch) {
  // The batch uses the row's own reason when it has one; the form with one INPUT always points at
  // --out-dir.
  if (batch)
    throw UsageError{!option.notInBatch.empty() ? option.notInBatch
                                                : option.name + " is for one picture"};
  throw UsageError{option.name + " needs --out-dir before it"};
}

[[noreturn]] void RefuseUnknown(const std::string& arg, bool batch) {
  // A word with a dot or a slash, or one naming an existing file, gets a hint: "-scan.png" in the
  // form with one INPUT is told to go after -- or as ./-scan.png.
  if (!LooksLikeFile(arg)) throw UsageError{"unknown option " + QuotedName(arg)};
  throw UsageError{
      "unknown option " + QuotedName(arg) +
      (batch ? " (the INPUTs follow --, after the COMMANDs)"
             : " (a file name that starts with - goes after --, or as ./" + ShownName(arg) + ")")};
}

// Sets each option of the form, through its row's `use` of that form.
template <class TArguments>
std::size_t Scan(const std::vector<std::string>& args, bool batch,
                 TOptionUse<TArguments> TOption::*use, TArguments& arguments) {
  // i survives the loop, so the return value is the index of the first word that isn't an option,
  // or args.size().
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options end at "--", an empty word or one not starting with -; only the form with one INPUT
    // stops at a lone "-", while in the batch it reaches the table and is refused as unknown.
    if (arg == "--" || arg.empty() || arg[0] != '-' || (!batch && arg == kStdio)) break;
    // The form before the value: --format without one, in the form with one
    // INPUT, is told that it needs --out-dir, not that it needs a value.
    if (const TOption* o = NamedIn(arg); o != nullptr && !InForm(*o, batch))
      RefuseOtherForm(*o, batch);
    // OptionAt can advance i past a value, and it throws before any setter runs when a value is
    // missing.
    const std::optional<TGivenOption> given = OptionAt(args, i);
    if (!given) RefuseUnknown(arg, batch);
    // A row taken by the form without a setter, such as --help, passes and sets nothing.
    if (const auto set = (given->option->*use).set) set(arguments, given->value);
  }
  return i;
}

}  // namespace

const std::vector<TOption>& OptionTable() {
  // A function-local static is built on first use and then shared, so the help texts and format
  // lists are worked out once.
  static const std::vector<TOption> table = MakeTable();
  return table;
}

TMode ModeOf(const std::vector<std::string>& args) {
  // One unless a batch option is seen before the options end.
  TMode mode = TMode::One;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const TOption* named = OptionNamed(arg);
    // Only the exact word counts here, so "--help=x" doesn't ask for help.
    if (named != nullptr && (named->asks == TMode::Help || named->asks == TMode::Version))
      return named->asks;
    // This test strips the "=..." part, so "--out-dir=out" makes a batch as well as "--out-dir
    // out".
    if (const TOption* o = OptionNamed(arg.substr(0, arg.find('=')));
        o != nullptr && o->asks == TMode::Batch)
      mode = TMode::Batch;
    // Their values are no options, whatever their names.
    if (named != nullptr && named->TakesValue()) ++i;
    // The test looks at the option word, not at a skipped value: in ["--votes", "--out-dir",
    // "a.png"] the --out-dir is taken as --votes's value and "a.png" then ends the scan, so the
    // mode stays One.
    if (arg == "--" || arg == kStdio || arg.empty() || arg[0] != '-') break;
  }
  return mode;
}

std::size_t ScanOptions(const std::vector<std::string>& args, TOneArguments& arguments) {
  // &TOption::one makes Scan read and call each row's one-INPUT use; the batch overload passes
  // &TOption::batch.
  return Scan(args, false, &TOption::one, arguments);
}

std::size_t ScanOptions(const std::vector<std::string>& args, TBatchArguments& arguments) {
  return Scan(args, true, &TOption::batch, arguments);
}

int JobsNumber(const std::string& what, const std::string& text) {
  // WholeNumber gets kMostThreads as its bound, and zero is refused after it, so the int returned
  // is from 1 to kMostThreads.
  const auto n = WholeNumber(text, kMostThreads);
  if (!n || *n < 1)
    throw UsageError{what + ": N must be a whole number from 1 to " + std::to_string(kMostThreads)};
  return int(*n);
}

int JobsFromEnvironment() {
  // Unset and empty both give 0, which ParseOne keeps as its "the cores this process may use"
  // value.
  const char* value = std::getenv("LINEFINDER_THREADS");
  if (value == nullptr || *value == '\0') return 0;
  // The label repeats the variable with its value, so a bad setting reads as
  // "LINEFINDER_THREADS=abc: N must be ...".
  return JobsNumber(std::string("LINEFINDER_THREADS=") + value, value);
}
