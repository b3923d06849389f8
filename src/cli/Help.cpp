/*
 * Builds --help and the manual page from the table of commands and the table of options. Each
 * command or option becomes a TEntry: a heading of spans, each with a font, and a body of
 * paragraphs one per line, where a leading space marks a paragraph shown as it is. EntriesText
 * renders entries as wrapped plain text and drops the fonts; EntriesRoff renders them as roff,
 * with font escapes and example blocks. Usage wraps prose around those parts and the list of
 * formats, and ManualPage splices the roff parts into a template at its marker lines.
 */
#include "cli/Help.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/Errors.hpp"
#include "cli/Options.hpp"
#include "commands/CommandTable.hpp"
#include "formats/PictureFile.hpp"

namespace {

// The width includes the indent, since Wrap adds indent.size() to each line's length before
// comparing.
constexpr std::size_t kWidth = 78;  // of --help's lines
const std::string kBodyIndent(6, ' ');
const std::string kVerbatimIndent(8, ' ');

// Only the roff output uses the font; plain text shows every span in the same way.
enum class TFont { Roman, Bold, Italic };

struct TSpan {
  std::string text;
  TFont font;
};

// A command or an option: its heading, such as "-j N, --jobs N" with the
// name bold and the placeholder italic in the manual page, and its help,
// paragraphs each on a line, one that starts with a space shown as it is.
struct TEntry {
  std::vector<TSpan> heading;
  std::string body;
};

// Refills `text` into lines of at most `width` characters, each indented.
std::string Wrap(const std::string& text, std::size_t width, const std::string& indent) {
  // Words are runs of characters other than spaces and newlines, so any run of blanks becomes one
  // space. A word longer than the width still goes on its own line, because a break happens only
  // when the line already holds a word. With a width of 78 and an indent of 6, a 70-character line
  // plus a 2-character word needs 6 + 70 + 1 + 2 = 79 columns, so the word starts a new line.
  std::string out, line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    // This happens only when blanks ran to the end of the text.
    if (j == i) break;
    const std::string word = text.substr(i, j - i);
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
      out += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    i = j;
  }
  // Empty or all-blank text yields an empty string rather than a blank line.
  if (!line.empty()) out += indent + line + "\n";
  return out;
}

// The paragraphs of an entry's body.
std::vector<std::string> Paragraphs(const std::string& body) {
  std::vector<std::string> paragraphs;
  // The test is <= so that a trailing newline gives a final empty paragraph and an empty body
  // gives one empty paragraph: "a\nb" gives "a" and "b", and "a\n" gives "a" and "".
  for (std::size_t at = 0; at <= body.size();) {
    // When find returns npos, min clamps the end to the body's size, and the loop then stops
    // because at becomes size + 1.
    const std::size_t end = std::min(body.find('\n', at), body.size());
    paragraphs.push_back(body.substr(at, end - at));
    at = end + 1;
  }
  return paragraphs;
}

// The leading space only marks the paragraph; it is removed when the paragraph is printed.
bool Verbatim(const std::string& paragraph) { return !paragraph.empty() && paragraph[0] == ' '; }

std::vector<TEntry> CommandEntries() {
  std::vector<TEntry> entries;
  for (const TCommandInfo& c : CommandTable()) {
    // The command's own help is the first paragraph, and each parameter appends a paragraph after
    // a newline.
    TEntry e{{{c.name, TFont::Bold}}, c.help};
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
      const TParameter& p = c.parameters[i];
      const std::string placeholder = ParameterPlaceholder(p);
      // The first parameter is the bare value, so it has no name; later ones are named. This gives
      // "lines[=COUNT][,distances=DISTANCES]".
      if (i == 0) {
        e.heading.push_back({"[=", TFont::Roman});
      } else {
        e.heading.push_back({"[,", TFont::Roman});
        e.heading.push_back({p.name, TFont::Bold});
        e.heading.push_back({"=", TFont::Roman});
      }
      e.heading.push_back({placeholder, TFont::Italic});
      e.heading.push_back({"]", TFont::Roman});
      // A paragraph a parameter, so that each stands out in a long entry.
      e.body += "\n" + std::string(p.name) + "=" + placeholder + ": " + p.help + " " + placeholder +
                " is " + ValueRangeText(p) + ", " + ValueText(p, p.fallback) +
                (p.fallback == p.window ? " (the window's)" : "") + " when not given.";
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<TEntry> OptionEntries(bool batch) {
  std::vector<TEntry> entries;
  for (const TOption& o : OptionTable()) {
    // An option that belongs to only one form has empty help in the other form and is left out of
    // that form's list.
    const std::string& help = batch ? o.batch.help : o.one.help;
    if (help.empty()) continue;
    TEntry e{{}, help};
    const auto named = [&](const std::string& name) {
      if (!e.heading.empty()) e.heading.push_back({", ", TFont::Roman});
      e.heading.push_back({name, TFont::Bold});
      // An option that takes no argument has an empty placeholder, so only its name is shown.
      if (o.shown.empty()) return;
      e.heading.push_back({" ", TFont::Roman});
      e.heading.push_back({o.shown, TFont::Italic});
    };
    // The short name comes first, so the heading reads "-j N, --jobs N".
    if (!o.shortName.empty()) named(o.shortName);
    named(o.name);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string EntriesText(const std::vector<TEntry>& entries) {
  std::string out;
  for (const TEntry& e : entries) {
    // The heading is indented by two spaces and the body by six; verbatim lines are indented by
    // eight and never wrapped.
    out += "  ";
    for (const TSpan& s : e.heading) out += s.text;
    out += "\n";
    for (const std::string& paragraph : Paragraphs(e.body))
      out += Verbatim(paragraph) ? kVerbatimIndent + paragraph.substr(1) + "\n"
                                 : Wrap(paragraph, kWidth, kBodyIndent);
  }
  return out;
}

// Text as roff reads it: a backslash and a minus sign escaped.
std::string RoffEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // A backslash becomes \e and a minus becomes \-, so roff prints a literal backslash and a
    // minus sign rather than a hyphen.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// Lines of text, none of which roff may take for a request.
std::string RoffLines(const std::string& lines) {
  std::string out;
  for (const std::string& line : Paragraphs(lines)) {
    // Empty lines are dropped because a blank line in roff source would add vertical space.
    if (line.empty()) continue;
    // The zero-width \& keeps a line that starts with a dot or an apostrophe from being read as a
    // request.
    out += (line[0] == '.' || line[0] == '\'' ? "\\&" : "") + line + "\n";
  }
  return out;
}

std::string EntriesRoff(const std::vector<TEntry>& entries) {
  std::string out;
  for (const TEntry& e : entries) {
    // A heading is no sentence to stretch to the margins: broken, each of
    // its lines stays as it is.
    out += ".na\n.TP\n";
    std::string heading;
    for (const TSpan& s : e.heading) {
      // A heading of many parameters is longer than a line: it may break
      // (invisibly, \:) before each further one.
      if (s.text == "[,") heading += "\\:";
      const std::string text = RoffEscaped(s.text);
      // Each bold or italic span returns to roman with \fR, so fonts never carry over to the next
      // span.
      heading += s.font == TFont::Bold     ? "\\fB" + text + "\\fR"
                 : s.font == TFont::Italic ? "\\fI" + text + "\\fR"
                                           : text;
    }
    out += RoffLines(heading) + ".ad\n";
    // Lines shown as they are, one after another, make one example.
    const std::vector<std::string> paragraphs = Paragraphs(e.body);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      // The first paragraph follows the .TP tag directly; each later paragraph starts with .IP so
      // it keeps the same indent.
      if (i > 0) out += ".IP\n";
      if (!Verbatim(paragraphs[i])) {
        // Escaping comes before wrapping, so each line of roff source stays within kWidth
        // characters, escapes included.
        out += RoffLines(Wrap(RoffEscaped(paragraphs[i]), kWidth, ""));
        continue;
      }
      out += ".EX\n";
      // Consecutive verbatim paragraphs share one .EX/.EE block, so they read as one example.
      for (; i < paragraphs.size() && Verbatim(paragraphs[i]); ++i)
        out += RoffLines(RoffEscaped(paragraphs[i].substr(1)));
      out += ".EE\n";
      // The inner loop stops on the first paragraph that is not verbatim. Stepping back one keeps
      // the outer ++i from skipping that paragraph.
      --i;
    }
  }
  return out;
}

// "  BMP (.bmp, .dib)" and so on, a line for each format read and written.
std::string FormatsText() {
  std::string text;
  for (const TPictureFormat& f : PictureFormats()) {
    // Each format has one line, such as "  BMP (.bmp, .dib)".
    text += std::string("  ") + f.name + " (";
    for (std::size_t i = 0; i < f.suffixes.size(); ++i)
      text += (i ? ", " : "") + std::string(f.suffixes[i]);
    text += ")\n";
  }
  return text;
}

}  // namespace

std::string CommandsHelp() { return EntriesText(CommandEntries()); }

std::string OptionsHelp(bool batch) { return EntriesText(OptionEntries(batch)); }

std::string Usage() {
  // Prose starts at the margin; the --out-dir section is indented by two spaces to set it apart
  // under its heading.
  const auto prose = [](const std::string& text) { return Wrap(text, kWidth, ""); };
  const auto indented = [](const std::string& text) { return Wrap(text, kWidth, "  "); };
  // The text joins fixed prose with the parts made from the tables: the formats, the commands, the
  // options of the form with one INPUT and then those of the batch.
  return "usage: linefinder-cli [OPTION...] INPUT OUTPUT [COMMAND...]\n"
         "       linefinder-cli [--json] --skew INPUT\n"
         "       linefinder-cli --out-dir DIR [OPTION...] [COMMAND...] -- [INPUT...]\n"
         "       linefinder-cli --help | --version\n"
         "\n" +
         prose(
             "Loads the picture INPUT, applies each COMMAND in order and writes the result to "
             "OUTPUT; with no COMMAND, writes the picture as it was read. With --out-dir, does "
             "the same for many INPUTs at once (see Many pictures below).") +
         "\n" + prose("INPUT is a picture file, told apart by its content, not by its name:") +
         FormatsText() +
         prose(
             "- reads INPUT from standard input. OUTPUT is written in the format of its name's "
             "suffix (in any letter case), as BMP when it has none of these; a suffix of a format "
             "that isn't written (.gif, .tif, ...) is refused before any work. An OUTPUT of - "
             "writes a 24-bit BMP to standard output. Transparency in INPUT is ignored: every "
             "pixel keeps its "
             "colour as stored.") +
         "\n" +
         prose(
             "Commands, with the meaning of the window's buttons. Each is "
             "NAME[=VALUE][,PARAMETER=VALUE...]: the bare VALUE is the command's first "
             "parameter, and any parameter can be given by its name, in any order, once: "
             "lines=20,distances=all, lines,distances=all and binarize=150. A parameter not "
             "given has its default.") +
         CommandsHelp() + "\n" +
         prose(
             "binarize, edges and deskew always start from the loaded picture, which a deskew "
             "replaces; lines and segments work on the result of the commands before it, and "
             "segments' ends are in the pixels of that picture (an edge map's (x + 1, y + 1) "
             "being the loaded picture's (x, y)). lines and segments search the "
             "distances -500 to 499 from the top-left pixel, as the window's button does: on a "
             "picture of up to about 353 x 353 pixels every line, on a photograph only those "
             "through its top-left corner; distances=all or --all-distances searches the whole "
             "picture.") +
         "\nOptions:\n" + OptionsHelp(false) +
         "  --\n"
         "      ends the options, for an INPUT whose name starts with -.\n"
         "\n" +
         prose(
             "The tables and JSON lines go to standard output, or to standard error when OUTPUT "
             "is -, so that they don't mix with the picture. When standard error is a terminal, "
             "a command that has run for more than a second shows a progress line there, such as "
             "\"linefinder-cli: edges (2 of 3) 1.4 s\", erased when the command ends; nothing of "
             "the kind is written otherwise.") +
         "\n" +
         prose(
             "OUTPUT and the --votes FILE are written only when every command succeeded, each "
             "through a temporary file, both or neither, so neither is ever left half-written, "
             "and OUTPUT may be INPUT itself. A file they replace keeps its permissions (not its "
             "set-user-ID, set-group-ID and sticky bits); one that replaces a symbolic link gets "
             "those of a new file. A character device or a named pipe (/dev/null) is written "
             "into, as cp writes to one, never replaced, and may be both; a socket or a block "
             "device is refused before any work.") +
         "\nMany pictures (--out-dir):\n" +
         indented(
             "The INPUTs after --, then the lines of LIST (one path a line; - reads the list from "
             "standard input), each go through the COMMANDs, which have the meaning above; none "
             "converts. INPUTs that would get the same name, and outputs, votes pictures or a "
             "manifest that would replace an INPUT, LIST or one another, are refused before any "
             "work, and so is a binarize THRESHOLD that can only overflow. DIR and VDIR are "
             "created when missing, once every path is checked. An INPUT "
             "that isn't a regular file (a pipe, a socket, a device, a folder) fails without "
             "being waited on.") +
         OptionsHelp(true) +
         indented(
             "Standard output carries one JSON line per INPUT, in the order of the INPUTs, with "
             "\"input\", \"output\", \"status\" (\"ok\", \"failed\" or \"skipped\"); an ok or "
             "failed one also \"commands\" (each COMMAND with every parameter's value, the first "
             "as its bare value: \"lines=10,distances=designed\") and \"format\"; an ok one "
             "\"width\" and \"height\" of the output and, with a lines command, \"lines\": the "
             "objects of --json for the last one, with a segments command \"segments\": those of "
             "the last one, and with a deskew command \"skew\": "
             "{\"degrees\":D,\"confidence\":C} of the last one; a failed one \"error\": the "
             "message, which also goes to standard error. On a terminal, standard error shows "
             "pictures done, pictures a second and time left, and a summary line after the run. "
             "SIGINT or SIGTERM starts no new picture, writes the lines of the finished ones and "
             "waits at most three seconds for the ones under way; a second SIGINT ends the run "
             "at once. Rerunning with --resume does the rest.") +
         "\n" +
         prose(
             "Environment: LINEFINDER_THREADS=N is what --jobs N is when --jobs isn't given, in "
             "both forms.") +
         "\n" +
         prose(
             "Exit status: 0 on success, 1 when a file or a command fails (one line on stderr "
             "says which and why; with --out-dir: when any INPUT failed, the others are still "
             "done), 2 for wrong arguments (nothing is done), 130 or 143 after SIGINT or SIGTERM "
             "with --out-dir. A name with a control character or bytes of no UTF-8 character "
             "shows in messages quoted as the shell reads it back, as ls shows it: "
             "'a'$'\\n''b.png'.");
}

std::string ManualPage(const std::string& page) {
  // Each marker is paired with its roff. The commands come from the same table in both forms,
  // while the options differ between the form with one INPUT and the batch.
  const std::pair<std::string, std::string> parts[] = {
      {"@COMMANDS@", EntriesRoff(CommandEntries())},
      {"@OPTIONS@", EntriesRoff(OptionEntries(false))},
      {"@BATCH_OPTIONS@", EntriesRoff(OptionEntries(true))},
  };
  std::string out = page;
  for (const auto& [marker, roff] : parts) {
    // The marker must be a whole line, with a newline before and after it, so a marker inside
    // other text is not replaced.
    const std::size_t at = out.find("\n" + marker + "\n");
    if (at == std::string::npos) throw Exception("the manual page has no line " + marker);
    // The replacement starts after the leading newline and covers the marker and its trailing
    // newline. The roff ends with a newline, so the following line stays separate. Only the first
    // such line for each marker is replaced.
    out.replace(at + 1, marker.size() + 1, roff);
  }
  return out;
}
