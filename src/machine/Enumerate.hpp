#pragma once
// A list of choices as messages and help name them.
#include <string>
#include <vector>

// "A, B or C"; "A" alone; empty for none.
inline std::string Enumerate(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
  return text;
}
