#pragma once
// A whole small file as text: a list of INPUTs, an earlier manifest. Pictures
// are read by the formats, which refuse what can't be one before reading it
// all.
#include <string>

// Appends what the open descriptor holds, read to its end, to `text`; the
// descriptor stays open. False with errno set when a read fails.
bool ReadWholeStream(int fd, std::string& text);

// The same for the file at `path`, opened and closed here. False with errno
// set when it can't be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text);
