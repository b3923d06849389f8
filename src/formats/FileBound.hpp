#pragma once
// How long a picture file can be, told by its header, so that a stream which
// starts like a picture and goes on (a pipe from /dev/zero, a wrong file
// given as a picture) is refused once it is longer than any file with that
// header, not read to the readers' overall limit. Internal to the formats.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

// Each takes the first bytes of a file of its format and returns: nullopt
// while they don't yet hold what the bound is computed from; 0 for a header
// the format's reader refuses anyway (nothing more is worth reading); else
// the most bytes a file with that header can hold: its pixel data at the
// least dense coding the format allows, and room for what else it may carry
// (colour profiles, text chunks, markers).
std::optional<std::uint64_t> LongestBmpFile(std::span<const std::uint8_t> head);
std::optional<std::uint64_t> LongestPngFile(std::span<const std::uint8_t> head);
std::optional<std::uint64_t> LongestJpegFile(std::span<const std::uint8_t> head);

// The width and height of the picture a file with that header holds, as its
// reader returns it, read from the same first bytes: nullopt while they don't
// yet hold them; {0, 0} for a header the reader refuses, or whose size it
// doesn't tell alone (a JPEG with EXIF data, which may turn the picture, or
// whose height comes after its first scan).
using THeaderSize = std::pair<std::uint32_t, std::uint32_t>;
std::optional<THeaderSize> BmpHeaderSize(std::span<const std::uint8_t> head);
std::optional<THeaderSize> PngHeaderSize(std::span<const std::uint8_t> head);
std::optional<THeaderSize> JpegHeaderSize(std::span<const std::uint8_t> head);
