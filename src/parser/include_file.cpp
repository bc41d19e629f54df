#include "parser/include_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "parser/tptp_chars.h"

namespace kestrimund {
namespace {

constexpr std::uint64_t kLoaderBytesPerTextByte = 8;
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;

// The platform's text for an error number, as messages quote it.
std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Why a file of this kind is not read, if it is not.
std::optional<std::string> refusal(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return std::nullopt;
}

std::string too_large(std::size_t max_bytes) {
  return "longer than the " + std::to_string(max_bytes) + " bytes an included file may have";
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::size_t include_file_byte_limit() {
  std::uint64_t memory = std::numeric_limits<std::uint64_t>::max();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_bytes = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_bytes > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_bytes);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
    }
  }
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(memory / kLoaderBytesPerTextByte, std::numeric_limits<std::size_t>::max() - 1));
}

Result<std::string> read_include_file(const std::filesystem::path& path, std::size_t max_bytes, LoadDeadline deadline) {
  using Output = Result<std::string>;
  // The system would read a path only up to its first NUL: such a path
  // names no file.
  if (path.native().find('\0') != std::string::npos) return Output::failure(os_error(ENOENT));
  // Opening a FIFO or a device can wait for a writer or act on the device,
  // so its kind is looked at first; the descriptor is looked at again, as
  // the path may name another file by the time it is opened.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Output::failure(os_error(errno));
  if (auto reason = refusal(status)) return Output::failure(std::move(*reason));
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return Output::failure(os_error(errno));
  if (::fstat(file.get(), &status) != 0) return Output::failure(os_error(errno));
  if (auto reason = refusal(status)) return Output::failure(std::move(*reason));
  if (static_cast<std::uint64_t>(status.st_size) > max_bytes) return Output::failure(too_large(max_bytes));

  try {
    std::string text;
    // One allocation holds the file with room to see its end, unless it
    // grows while read (files of the proc file system report no size).
    text.reserve(static_cast<std::size_t>(status.st_size) + 1);
    while (true) {
      if (deadline_passed(deadline)) return Output::failure("timed out");
      const std::size_t old_size = text.size();
      const std::size_t room = text.capacity() > old_size ? text.capacity() - old_size : kReadChunkBytes;
      // One byte more than allowed tells a file that is too long.
      const std::size_t want = std::min({room, kReadChunkBytes, max_bytes + 1 - old_size});
      text.resize(old_size + want);
      const ssize_t got = ::read(file.get(), text.data() + old_size, want);
      if (got < 0) {
        const int error = errno;
        text.resize(old_size);
        if (error == EINTR) continue;
        return Output::failure(os_error(error));
      }
      text.resize(old_size + static_cast<std::size_t>(got));
      if (got == 0) break;
      if (text.size() > max_bytes) return Output::failure(too_large(max_bytes));
    }
    if (!tptp_chars::is_valid_utf8(text)) return Output::failure(std::string(kInvalidUtf8));
    return Output::success(std::move(text));
  } catch (const std::bad_alloc&) {
    return Output::failure(os_error(ENOMEM));
  }
}

}  // namespace kestrimund
