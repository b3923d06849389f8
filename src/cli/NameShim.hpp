#pragma once
// Stand-in until the merge brings the core's WriteNameProblem.
#include <string>
inline std::string WriteNameProblem(const std::string&) { return {}; }
