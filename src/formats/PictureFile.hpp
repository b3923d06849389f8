#pragma once
// Picture files in every format the program reads or writes, known from one
// table: how each is recognised by its content, its reader and writer, its
// file name suffixes and the dialogs' name for it. No Qt here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/TBitmap.hpp"
#include "formats/FileBytes.hpp"

struct TPictureFormat {
  const char* name;         // in messages: "BMP"
  const char* description;  // in the dialogs' filters: "Windows bitmap"
  // Lower case with the dot, the usual one first: {".bmp", ".dib"}.
  std::span<const char* const> suffixes;
  // True when bytes (the file's first bytes, maybe fewer than a whole
  // signature) could start a file of this format.
  bool (*startsLike)(std::span<const std::uint8_t> bytes);
  TBitmap (*decode)(std::span<const std::uint8_t> bytes, const std::string& source);
  std::vector<std::uint8_t> (*encode)(const TBitmap& bmp);
  // The most bytes a file with the header at the start of `head` can hold
  // (see FileBound.hpp): nullopt until head shows it, 0 for a header the
  // reader refuses.
  std::optional<std::uint64_t> (*longest)(std::span<const std::uint8_t> head);
  // The width and height the reader returns for a file with that header (see
  // FileBound.hpp): nullopt until head shows them, {0, 0} when the header
  // alone doesn't tell them.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> (*headerSize)(
      std::span<const std::uint8_t> head);
};

// Every format, in the order the messages and the dialogs name them.
std::span<const TPictureFormat> PictureFormats();
const TPictureFormat& BmpFormat();

// The format whose start bytes match, or nullptr.
const TPictureFormat* FormatOfContent(std::span<const std::uint8_t> bytes);

// ReadFileBytes, ReadStreamBytes and DecodeFile of FileBytes.hpp, for a file
// in any format here.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::vector<std::uint8_t> ReadStreamBytes(int fd, const std::string& source);
TBitmap DecodeFile(const std::string& path, const TPictureDecoder& decode);

// The format a file named path is written in: the one its suffix names, in
// any letter case, or BMP when it has no picture format's suffix. EFileError
// (the message of WriteNameProblem) for the suffix of a format not written.
const TPictureFormat& FormatForName(const std::string& path);
// Empty when a picture can be written under path's name, otherwise the message
// that names the path and the formats written.
std::string WriteNameProblem(const std::string& path);

// "BMP, PNG or JPEG": the formats read, for messages.
std::string FormatsReadText();

// Decodes bytes in the format their first bytes show, never by a name.
// `source` names them in messages (a path, "standard input", "clipboard").
// EInvalidGraphic naming the source and the reason, also for bytes of no
// format read.
TBitmap DecodePicture(std::span<const std::uint8_t> bytes, const std::string& source);

struct TPictureSize {
  int width, height;
  friend bool operator==(const TPictureSize&, const TPictureSize&) = default;
};

// The width and height that LoadPictureFile would give the picture in the
// regular file at path, read from the file's header alone, nothing decoded;
// nullopt when path is no regular file, can't be read, or holds no picture
// whose header tells them (see TPictureFormat::headerSize). Never waits for a
// writer.
std::optional<TPictureSize> PictureFileSize(const std::string& path);

// Reads and decodes a file by its content. EFileError when it can't be read.
// *format, when given, becomes the format it was read in.
TBitmap LoadPictureFile(const std::string& path, const TPictureFormat** format = nullptr);
// The same for a path that must name a regular file (see DecodeRegularFile):
// a named pipe, a socket, a device or a folder is refused without waiting.
TBitmap LoadRegularPictureFile(const std::string& path);

// The picture in the format given. EInvalidGraphic for a picture that can't
// be written (empty or too large).
std::vector<std::uint8_t> EncodePicture(const TBitmap& bmp, const TPictureFormat& format);

// Writes the picture in the format its name asks for, through a temporary file
// in the same folder, flushed to the disk and renamed over path only when
// everything was written. EFileError naming the path on failure; path is then
// left as it was.
void SavePictureFile(const TBitmap& bmp, const std::string& path);
// The same, written but not yet in path's place (see TPendingFile), for
// callers that write several files all or none.
TPendingFile PreparePictureFile(const TBitmap& bmp, const std::string& path, TFlush flush);
// Only the bytes of that file, for callers that make them before any file is
// touched. EFileError naming the path as SavePictureFile's.
std::vector<std::uint8_t> EncodePictureFile(const TBitmap& bmp, const std::string& path);
