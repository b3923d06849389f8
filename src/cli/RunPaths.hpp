#pragma once
// The paths one run of the batch tool reads and writes, checked before any
// work: no path is written that another of the run's paths reads or writes,
// and every folder the run makes can be made.
#include <map>
#include <string>

// Which file a path names, so that two names of one file are told to be the
// same: its device and inode when it exists, otherwise the path with its
// folder resolved (symbolic links, . and ..). Folders are resolved once each.
class TFileIds {
public:
  std::string IdOf(const std::string& path);

private:
  std::map<std::string, std::string> folders_;  // as given, resolved
};

// The files a run reads and writes, each named in messages by `what` ("the
// INPUT", "the output"). A file written under one of them and read or
// written under another is a collision, "the output OUT/x.png would replace
// the INPUT 'x.png'"; Check() raises a UsageError naming every one. A
// character device or named pipe written to is replaced by nothing and so
// collides with nothing; a socket or block device written to is refused.
class TRunFiles {
public:
  void Reads(const char* what, const std::string& path);
  // Of two written paths of one file, the one of the higher `order` is
  // written last and so replaces the other.
  void Writes(const char* what, const std::string& path, int order);
  void Check() const;

private:
  struct TEntry {
    const char* what;
    std::string path;
    bool written;
    int order;
  };
  void Add(const TEntry& entry);

  TFileIds ids_;
  std::map<std::string, TEntry> byId_;
  std::string collisions_;  // "; " between them
  std::string kinds_;       // paths of a kind never written to, "; " between them
};

// Empty when the folder `dir` is there or can be made (every part of it that
// exists is a folder, the last of them writable), otherwise the message
// naming it and the reason; `option` ("--out-dir") names it when the path
// itself can't be shown. Makes nothing.
std::string FolderProblem(const std::string& option, const std::string& dir);
