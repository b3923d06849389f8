#pragma once
// --help and the manual page: their commands and options are made from the
// table of commands and the table of options, in text and in roff, between
// the prose that no table holds.
#include <string>

// The commands' part of --help: each command's heading with its parameters
// ("lines[=COUNT][,distances=DISTANCES]"), its description, and each
// parameter's help, values and default.
std::string CommandsHelp();

// The options of the batch (`batch`) or of the form with one INPUT, as
// --help lists them.
std::string OptionsHelp(bool batch);

// All of --help.
std::string Usage();

// The manual page: `page`, its template, with each line that is only a
// marker replaced by that part of the tables in roff: @COMMANDS@, @OPTIONS@
// (the form with one INPUT's) and @BATCH_OPTIONS@. Exception when a marker
// is missing, so that no page is made without a part.
std::string ManualPage(const std::string& page);
