#pragma once
// The lists of INPUTs a batch reads besides those on its command line:
// --inputs LIST and --inputs0 LIST, "-" for standard input.
#include <string>
#include <vector>

// One path a line; a line ended by CR LF is the path without the CR, and
// empty lines are skipped. A line that holds a NUL stays one INPUT, which
// fails alone: the list was meant for --inputs0, and no part of it may stand
// for another file. UsageError naming the list and the reason when it can't
// be read (a folder, say).
std::vector<std::string> ReadList(const std::string& list);

// --inputs0: paths ended by NUL bytes, as find -print0 writes them; any
// other byte, a newline too, belongs to a path. UsageError as for ReadList.
std::vector<std::string> ReadNulList(const std::string& list);
