/*
 * Every decoding, loading, saving and file-reading call here throws EInvalidGraphic or EFileError
 * naming the source or path, and EncodeBmp24 returns no bytes.
 */
#include "platform/BmpFile.hpp"

#include "platform/Errors.hpp"

// Placeholder until the reader lands.
TBitmap DecodeBmp(std::span<const std::uint8_t>, const std::string& source) {
  throw EInvalidGraphic(source + ": reader not built yet");
}
TBitmap LoadBmpFile(const std::string& path) { return DecodeBmp({}, path); }
std::vector<std::uint8_t> EncodeBmp24(const TBitmap&) { return {}; }
void SaveBmpFile(const TBitmap&, const std::string& path) { throw EFileError(path + ": writer not built yet"); }
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) { throw EFileError(path); }
