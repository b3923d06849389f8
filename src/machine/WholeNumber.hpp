#pragma once
// Whole numbers as a user writes them on a command line or in the environment,
// and as the system writes them in its files: decimal digits and nothing else.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

// The number `text` holds when it is decimal digits only and at most `most`;
// nullopt for anything else: empty, a sign, a space, a fraction, or a value
// above `most` however many digits it has (it never wraps). Leading zeros are
// allowed.
inline std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t most) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = std::uint64_t(c - '0');
    if (digit > most || value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The environment variable `name` as WholeNumber reads it; nullopt when it is
// unset, empty or no such number.
inline std::optional<std::uint64_t> WholeNumberFromEnvironment(const char* name,
                                                               std::uint64_t most) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return WholeNumber(value, most);
}
