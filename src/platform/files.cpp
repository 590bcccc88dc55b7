#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

namespace altaz::platform {

namespace fs = std::filesystem;

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

bool Match(const char* p, const char* n) {
  for (; *p; ++p) {
    if (*p == '*') {
      while (p[1] == '*') ++p;
      if (!p[1]) return true;
      for (const char* s = n; *s; ++s)
        if (Match(p + 1, s)) return true;
      return Match(p + 1, n + std::strlen(n));
    }
    if (!*n) return false;
    if (*p != '?' && Upper(*p) != Upper(*n)) return false;
    ++n;
  }
  return !*n;
}

// DOS error numbers for the errno values a file operation meets.
FileError ErrorFromErrno(int err, int fallback) {
  FileError e;
  switch (err) {
    case ENOENT: e.code = 2; break;
    case ENOTDIR: e.code = 3; break;
    case EACCES:
    case EISDIR:
    case EPERM:
    case EROFS: e.code = 5; break;
    default: e.code = fallback; break;
  }
  e.reason = std::strerror(err);
  return e;
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (Match(pattern.c_str(), name.c_str())) return true;
  // DOS matches a name without an extension as if it ended with a dot.
  if (name.find('.') == std::string::npos) return Match(pattern.c_str(), (name + ".").c_str());
  return false;
}

Files::Files(fs::path directory) : directory_(std::move(directory)) {}

std::vector<std::string> Files::Find(const std::string& pattern) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory_, ec)) {
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    std::string name = entry.path().filename().string();
    if (WildcardMatch(pattern, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Files::FullDirectory() const {
  std::error_code ec;
  fs::path full = fs::absolute(directory_, ec);
  if (ec) full = directory_;
  std::string text = full.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<fs::path> Files::Resolve(const std::string& name) const {
  std::error_code ec;
  fs::path exact = directory_ / name;
  if (fs::is_regular_file(exact, ec)) return exact;
  std::optional<fs::path> found;
  for (const auto& entry : fs::directory_iterator(directory_, ec)) {
    std::string candidate = entry.path().filename().string();
    if (SameIgnoringCase(candidate, name) && (!found || candidate < found->filename().string())) found = entry.path();
  }
  return found;
}

int Files::OpenForReading(const std::string& name, FileError& error) const {
  auto path = Resolve(name);
  if (!path) {
    error = {2, "file not found"};
    return -1;
  }
  // Opened without waiting, so that a FIFO or a device at the name cannot hold the
  // program in open(); only a regular file is then read, and blocking reads come back.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = ErrorFromErrno(errno, 100);
    return -1;
  }
  // A directory opens for reading but has no text: it is a file that cannot be read, and
  // so is anything else that is not a regular file.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = ErrorFromErrno(errno, 100);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = S_ISDIR(st.st_mode) ? ErrorFromErrno(EISDIR, 5) : FileError{5, kNotRegularFile};
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = ErrorFromErrno(errno, 100);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool Files::SyncDirectory() const {
  int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  // Some file systems cannot sync a directory; the rename is as safe as they make it.
  bool synced = ::fsync(dir) == 0 || errno == EINVAL;
  int err = errno;
  ::close(dir);
  errno = err;
  return synced;
}

bool Files::CanRead(const std::string& name, FileError& error) const {
  int fd = OpenForReading(name, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

namespace {

// Up to `max_bytes` from the descriptor; false with errno set on a failed read.
bool ReadUpTo(int fd, std::size_t max_bytes, std::string& out) {
  char buffer[65536];
  while (out.size() < max_bytes) {
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, max_bytes - out.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<FileHead> Files::ReadHead(const std::string& name, std::size_t max_bytes, FileError& error) const {
  int fd = OpenForReading(name, error);
  if (fd < 0) return std::nullopt;
  FileHead head;
  struct stat st {};
  if (::fstat(fd, &st) == 0) head.size = static_cast<std::uint64_t>(st.st_size);
  if (!ReadUpTo(fd, max_bytes, head.text)) {
    error = ErrorFromErrno(errno, 100);
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  head.size = std::max<std::uint64_t>(head.size, head.text.size());
  return head;
}

std::optional<std::string> Files::Read(const std::string& name, FileError& error) const {
  int fd = OpenForReading(name, error);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  // The size first, so a huge file is never read; one byte past the bound tells a file
  // that grew since.
  bool too_large = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxTextFileBytes;
  // Room for the whole file at once: growing by doubling would hold it twice for a moment.
  if (!too_large) text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  if (!too_large && !ReadUpTo(fd, kMaxTextFileBytes + 1, text)) {
    error = ErrorFromErrno(errno, 100);
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  if (too_large || text.size() > kMaxTextFileBytes) {
    error = {kTooLargeCode, "too large (over 16 MB)"};
    return std::nullopt;
  }
  return text;
}

namespace {

// A name for the temporary file beside `target` that no one can guess ahead of the write.
fs::path TemporaryName(const fs::path& target) {
  static std::random_device seed;
  static std::mt19937_64 random(seed() ^ (static_cast<std::uint64_t>(::getpid()) << 32));
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string suffix = ".";
  for (int i = 0; i < 8; ++i) suffix += kDigits[random() % 36];
  fs::path temp = target;
  temp += suffix + "~";
  return temp;
}

bool WriteAll(int fd, const std::string& contents) {
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool Files::WriteAtomic(const std::string& name, const std::string& contents, FileError& error) const {
  fs::path target = Resolve(name).value_or(directory_ / name);
  // The temporary file is always a new one: O_EXCL refuses any file or link already at the
  // name (a link planted there is never written through), and a new name is tried.
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = ErrorFromErrno(errno, 101);
    return false;
  }
  auto fail = [&](int err) {
    error = ErrorFromErrno(err, 101);
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  if (!WriteAll(fd, contents)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  // The rename itself reaches the disk with the directory.
  if (!SyncDirectory()) {
    error = ErrorFromErrno(errno, 101);
    return false;
  }
  return true;
}

bool Files::Remove(const std::string& name, FileError& error) const {
  auto path = Resolve(name);
  if (!path) return true;
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    error = ErrorFromErrno(errno, 101);
    return false;
  }
  SyncDirectory();
  return true;
}

}  // namespace altaz::platform
