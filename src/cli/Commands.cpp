#include "cli/Commands.hpp"

#include <algorithm>
#include <cstdio>

#include "cli/Names.hpp"
#include "commands/ImageCommands.hpp"
#include "machine/WholeNumber.hpp"

namespace {

// Refills `text` into lines of at most `width` characters, each indented.
std::string Wrap(const std::string& text, std::size_t width, const std::string& indent) {
  std::string out, line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    if (j == i) break;
    const std::string word = text.substr(i, j - i);
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
      out += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    i = j;
  }
  if (!line.empty()) out += indent + line + "\n";
  return out;
}

}  // namespace

TCommand ParseCommand(const std::string& text) {
  const std::size_t eq = text.find('=');
  const std::string name = text.substr(0, eq);
  const bool valued = eq != std::string::npos;
  const TCommandInfo* c = FindCommand(name);
  if (c == nullptr) throw UsageError{"unknown command " + QuotedName(text)};
  if (c->parameters.empty()) {
    if (valued) throw UsageError{QuotedName(text) + ": " + c->name + " takes no value"};
    return {text, c, {}};
  }
  TValues values = FallbackValues(*c);
  if (!valued) return {text, c, values};
  const TParameter& first = c->parameters[0];
  if (const auto n = ParseValue(first, std::string_view(text).substr(eq + 1))) {
    values[0] = *n;
    return {text, c, values};
  }
  throw UsageError{QuotedName(text) + ": " + ParameterPlaceholder(first) + " must be " +
                   ValueRangeText(first)};
}

std::string CommandsHelp() {
  std::string out;
  for (const TCommandInfo& c : CommandTable()) {
    out +=
        std::string("  ") + c.name +
        (c.parameters.empty() ? ""
                              : std::string("[=") + ParameterPlaceholder(c.parameters[0]) + "]") +
        "\n";
    std::string text = c.help;
    for (const TParameter& p : c.parameters) {
      const std::string placeholder = ParameterPlaceholder(p);
      text += " " + placeholder + " (" + p.name + "=" + placeholder + "): " + p.help + " " +
              placeholder + " is " + ValueRangeText(p) + ", " + ValueText(p, p.fallback) +
              (p.fallback == p.window ? " (the window's)" : "") + " when not given.";
    }
    out += Wrap(text, 78, "      ");
  }
  return out;
}

bool HasLinesCommand(const std::vector<TCommand>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const TCommand& c) { return c.info->kind == TCommandKind::Lines; });
}

bool HasDeskewCommand(const std::vector<TCommand>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const TCommand& c) { return c.info->kind == TCommandKind::Deskew; });
}

void SearchEveryDistance(std::vector<TCommand>& commands) {
  if (!HasLinesCommand(commands)) throw UsageError{"--all-distances needs a lines command"};
  for (TCommand& c : commands)
    if (c.info->kind == TCommandKind::Lines)
      c.values[c.info->IndexOf("distances")] = TValue(TDistances::All);
}

std::string AllDistancesHelp() {
  return "  --all-distances\n"
         "      every lines command searches every distance a line through its picture\n"
         "      can have, -D to D with D = ceil(sqrt((W - 1)^2 + (H - 1)^2)) for a W x H\n"
         "      picture, instead of -500 to 499 from the top-left pixel, which on a\n"
         "      photograph is only its top-left corner; the tables, JSON and manifest\n"
         "      show those distances, and a votes picture is 2D + 1 pixels wide\n"
         "      (column = distance + D). A picture whose 1024 x (2D + 1) counts would\n"
         "      not fit the machine's memory fails before any work.\n";
}

const TBitmap& RunCommands(const std::vector<TCommand>& commands, const TBitmap& source,
                           TCommandBuffers& buffers, THoughCounter* votes, const TRunHooks& hooks,
                           const TCommand*& failing) {
  std::size_t lastLines = commands.size();
  for (std::size_t i = 0; i < commands.size(); ++i)
    if (commands[i].info->kind == TCommandKind::Lines) lastLines = i;
  // The shown picture is the source until a command makes another; the
  // loaded one until a command that replaces it (deskew) makes another.
  const TBitmap* shown = &source;
  const TBitmap* loaded = &source;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const TCommand& c = commands[i];
    failing = &c;
    if (hooks.started) hooks.started(c, i, commands.size());
    std::vector<THoughLine> drawn;
    TSkew skew;
    RunCommand(*c.info, {*loaded, *shown, c.values, &buffers.next, &drawn,
                         i == lastLines ? votes : nullptr, &skew});
    if (hooks.ended) hooks.ended();
    if (c.info->kind == TCommandKind::Lines && hooks.linesDone)
      hooks.linesDone(TLinesResult{i + 1, shown->Width(), shown->Height(), std::move(drawn)});
    if (c.info->kind == TCommandKind::Deskew && hooks.skewDone)
      hooks.skewDone(TSkewResult{i + 1, buffers.next.Width(), buffers.next.Height(), skew});
    if (c.info->replacesLoaded) {
      buffers.straightened.Swap(buffers.next);
      shown = loaded = &buffers.straightened;
      continue;
    }
    buffers.shown.Swap(buffers.next);
    shown = &buffers.shown;
  }
  failing = nullptr;
  return *shown;
}
