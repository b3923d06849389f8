#pragma once
// Files of other kinds than regular files, made by a test in its own folder.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testnodes {

// A node of the kind asked for at path, with mode bits 0640; the reason when
// it can't be made here (mknod of a device needs privilege).
inline std::string MakeNode(const std::string& path, mode_t kind) {
  if (kind == S_IFSOCK) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "too long a name for a socket";
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);  // the name stays
    if (!bound) return std::string("bind: ") + std::strerror(error);
  } else if (kind == S_IFIFO) {
    if (::mkfifo(path.c_str(), 0640) != 0) return std::string("mkfifo: ") + std::strerror(errno);
  } else {
    // The character device is /dev/null's own, so writing to it is harmless;
    // the block device is never opened.
    struct stat null {};
    if (::stat("/dev/null", &null) != 0) return "no /dev/null";
    const dev_t device = kind == S_IFCHR ? null.st_rdev : makedev(7, 0);
    if (::mknod(path.c_str(), kind | 0640, device) != 0)
      return std::string("mknod: ") + std::strerror(errno);
    if (kind == S_IFCHR) {
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0)
        return std::string("the device node can't be opened here: ") + std::strerror(errno);
      ::close(fd);
    }
  }
  return chmod(path.c_str(), 0640) == 0 ? "" : std::string("chmod: ") + std::strerror(errno);
}

}  // namespace testnodes
