#pragma once
// File names and other words a user gave, as messages on standard error show
// them: a message stays one line and sends the terminal no control sequence,
// whatever bytes a name holds.
#include <string>
#include <string_view>
#include <vector>

// The name that stands for standard input or standard output.
inline constexpr char kStdio[] = "-";

// Whether the name holds a byte a terminal would act on or can't show: a
// control character (a line end, an escape), one of the C1 controls, or a
// byte of no UTF-8 character.
bool NeedsQuoting(const std::string& name);

// The name as it is when it needs no quoting, otherwise quoted for the shell
// as ls and the GNU tools quote it: 'a'$'\n''b.png', which pastes back as the
// same bytes.
std::string ShownName(const std::string& name);

// The same for a place where a message already puts the name between single
// quotes: 'name' as it was, or the shell quoting, which starts with one.
std::string QuotedName(const std::string& name);

// The message with every occurrence of the names that need quoting shown as
// ShownName shows them, for a message of a lower layer that names its files
// as they are.
std::string ShowNamesIn(const std::string& message, std::vector<std::string> names);

// Whether a word of the command line looks like a file's name: it has a dot
// or a slash, or a file of that name exists.
bool LooksLikeFile(const std::string& word);
// Whether a word in the place of a COMMAND is an option given too late: it
// starts with - and is more than the standard stream's -.
bool LooksLikeOption(const std::string& word);

// The one of `names` nearest to a misspelt `word`, for "did you mean": within
// two edits (a letter added, dropped, changed, or two side by side swapped)
// and fewer edits than `word` has letters; empty when none is.
std::string NearestName(std::string_view word, const std::vector<std::string>& names);
