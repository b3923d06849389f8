#pragma once
// Whole files in memory, read and written the way every picture format needs:
// reading refuses what can't be a picture before it eats the machine's memory,
// writing never leaves a half-written file behind. No Qt here.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"

// What reading a file must know of the formats it may hold, told by a caller
// that knows them (PictureFile.hpp's table), from the file's first bytes, maybe
// fewer than a whole signature.
struct TStartTest {
  // The name of the format the bytes could start a file of ("BMP"), for
  // messages; nullptr when they start none that is read.
  const char* (*formatOf)(std::span<const std::uint8_t> start);
  // The most bytes a file with that header can hold (see FileBound.hpp),
  // asked only of bytes that start like a format: nullopt until they show
  // it, 0 for a header the reader refuses.
  std::optional<std::uint64_t> (*longest)(std::span<const std::uint8_t> start);
};

// Reads a whole file into memory. EFileError naming the path and the reason;
// EInvalidGraphic when it is longer than any picture the readers accept, or
// than its header allows. Reading stops early at bytes that start like no
// format `start` knows, leaving the decoder to say why.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, const TStartTest& start);

// The same for an open descriptor read to its end (standard input); `source`
// names it in messages. The descriptor stays open.
std::vector<std::uint8_t> ReadStreamBytes(int fd, const std::string& source,
                                          const TStartTest& start);

// Turns a file's bytes into a picture; the string names the file in messages.
using TPictureDecoder =
    std::function<TBitmap(std::span<const std::uint8_t> bytes, const std::string& source)>;

// Reads the file at path and decodes it, a large one into a buffer with huge
// pages asked for (see BigBufferAllocator).
TBitmap DecodeFile(const std::string& path, const TPictureDecoder& decode, const TStartTest& start);

// The same for a path that must name a regular file. It is looked at and
// opened without waiting, so a named pipe, a socket, a device or a folder is
// refused at once (EFileError "path: not a regular file: a named pipe")
// instead of leaving the caller waiting for a writer that never comes.
TBitmap DecodeRegularFile(const std::string& path, const TPictureDecoder& decode,
                          const TStartTest& start);

// Whether a pending file is flushed to the disk before it takes its path's
// place. A flush makes the new file survive a crash of the system (the rename
// alone keeps it whole against a crash of the program), and costs a wait on
// the disk, 10 ms and more: worth it for a picture a user saves by hand, not
// for each of thousands that a command line writes, where tools such as cp
// leave it to the system.
enum class TFlush { BeforeRename, LeftToTheSystem };

// A file written in full in path's folder without a name (O_TMPFILE); it
// takes path's place only at Commit(), so until then path is as it was and a
// pending file that is never committed, even by a process killed with
// SIGKILL, leaves nothing behind. Several files can thus be written all or
// none. On a file system without unnamed files the file has a temporary
// name beside path instead, removed unless committed. A regular file it
// replaces keeps its permissions, less the set-ID and sticky bits; in place
// of a symbolic link to a regular file it is a new file (mode 0666 under the
// umask). A path that is (or links to) a character device or a named pipe is
// no file to replace: the bytes are held and written into it at Commit(), as
// cp writes to one, with no temporary, no rename and no change of mode (a
// named pipe's Commit() waits for its reader). EFileError naming the path when
// writing or renaming fails, and at once for a path OutputKindProblem refuses.
class TPendingFile {
public:
  TPendingFile(std::span<const std::uint8_t> bytes, const std::string& path, TFlush flush);
  TPendingFile(TPendingFile&& other) noexcept;
  TPendingFile& operator=(TPendingFile&&) = delete;
  ~TPendingFile();
  void Commit();

private:
  void WriteInto();

  std::string path_;
  int fd_ = -1;       // the unnamed file, open until Commit() gives it a name
  std::string temp_;  // its temporary name while it has one; empty once renamed or removed
  // For a device or named pipe: true until Commit(), with the bytes it gets.
  bool into_ = false;
  std::vector<std::uint8_t> held_;
};

// Whether path names, itself or through symbolic links, a character device or
// a named pipe: a file that output is written into, never replaced.
bool WrittenInto(const std::string& path);

// Empty when a file can be written at path as far as what is there now goes
// (nothing, a regular file, a folder's error left to the write, or a file
// written into); otherwise the message naming path and what it is, for a
// socket or a block device, which nothing is written to or put in place of.
// For callers that refuse such a path before any work.
std::string OutputKindProblem(const std::string& path);

// Removes from `folder` the temporary names that pending files for the
// files `names` (names in that folder) may have left behind when their
// process was killed, and nothing else: no user's file has such a name. The
// number removed; a folder that can't be read has none.
std::size_t RemoveLeftTemporaries(const std::string& folder, const std::set<std::string>& names);

// Closes the descriptor however the scope ends; a negative one is none.
class TDescriptor {
public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor();
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// Writes all of bytes to an open descriptor, again after an interrupted
// write; false with errno set on failure, for callers that tell a closed
// pipe from other errors.
bool WriteAllBytes(int fd, std::span<const std::uint8_t> bytes);

// Writes all of bytes to an open descriptor (standard output). EFileError
// naming `name` on failure.
void WriteStreamBytes(int fd, std::span<const std::uint8_t> bytes, const std::string& name);
