// libFuzzer target for the JPEG reader behind DecodePicture. Every input that
// starts like a JPEG file must end either in a picture of the size its frame
// header gives (sides swapped by an EXIF turn) within the limits, or in
// EInvalidGraphic naming the source and a reason; any other exception, a
// sanitizer report or a broken promise is a crash.
//
// Inputs that don't start like a JPEG file are returned as -1: the other
// targets cover the other readers, and every corpus file stays a plain JPEG
// file that any viewer opens.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "bitmap/Errors.hpp"
#include "formats/JpegFile.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PictureLimits.hpp"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// The same test as the reader's choice of format, written here on its own.
bool StartsLikeSoi(std::span<const std::uint8_t> b) {
  static const std::uint8_t kSoi[] = {0xFF, 0xD8, 0xFF};
  const std::size_t n = b.size() < 3 ? b.size() : 3;
  return n > 0 && std::memcmp(b.data(), kSoi, n) == 0;
}

struct Frame {
  bool present = false;
  std::int64_t width = 0, height = 0;
};

// The first start-of-frame segment's size, walking the segments from the
// start; scan data is never reached, as every frame header comes before it.
Frame FirstFrame(std::span<const std::uint8_t> b) {
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return {};
    const std::uint8_t marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // markers without a segment
      i += 2;
      continue;
    }
    const std::size_t length = std::size_t(b[i + 2]) << 8 | b[i + 3];
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof && i + 9 <= b.size())
      return {true, std::int64_t(b[i + 7]) << 8 | b[i + 8], std::int64_t(b[i + 5]) << 8 | b[i + 6]};
    if (marker == 0xDA) return {};
    // libjpeg takes a length below 2 as a segment of its length field alone.
    i += 2 + std::max<std::size_t>(length, 2);
  }
  return {};
}

void CheckMessage(const EInvalidGraphic& e) {
  if (std::strncmp(e.what(), "fuzz: ", 6) != 0 || std::strlen(e.what()) <= 6)
    Broken("a message that doesn't name the source and a reason");
}

// Larger pictures only cost time here; their size checks are the same.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 16;
// The round trip is for small pictures: the writer is fuzzed by what it is
// given, not by its size.
constexpr std::int64_t kMaxRoundTripPixels = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!StartsLikeSoi(bytes)) return -1;  // -1: not worth keeping in the corpus
  const Frame f = FirstFrame(bytes);
  if (f.present && f.width * f.height > kMaxPixels) return -1;
  TBitmap picture;
  try {
    picture = DecodePicture(bytes, "fuzz");
  } catch (const EInvalidGraphic& e) {
    CheckMessage(e);
    return 0;
  } catch (const std::exception&) {
    // EOutOfMemory included: what is skipped above needs a few MB at most.
    Broken("an exception other than EInvalidGraphic");
  }
  if (!f.present) Broken("a picture from a file without a readable frame header");
  if (!WithinPictureLimits(picture.Width(), picture.Height()))
    Broken("a picture beyond the limits");
  const bool same = picture.Width() == f.width && picture.Height() == f.height;
  const bool turned = picture.Width() == f.height && picture.Height() == f.width;
  if (!same && !turned) Broken("a size that is not the frame header's");
  // The writer's file of an accepted picture reads back at its size.
  if (std::int64_t(picture.Width()) * picture.Height() > kMaxRoundTripPixels) return 0;
  try {
    const TBitmap again = DecodePicture(EncodeJpeg(picture), "round trip");
    if (again.Width() != picture.Width() || again.Height() != picture.Height())
      Broken("a written picture that reads back at another size");
  } catch (const std::exception&) {
    Broken("an accepted picture that doesn't survive writing and reading again");
  }
  return 0;
}
