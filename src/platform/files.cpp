#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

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
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = ErrorFromErrno(errno, 100);
    return -1;
  }
  // A directory opens for reading but has no text: it is a file that cannot be read.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = ErrorFromErrno(EISDIR, 5);
    return -1;
  }
  return fd;
}

void Files::SyncDirectory() const {
  int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool Files::CanRead(const std::string& name, FileError& error) const {
  int fd = OpenForReading(name, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::string> Files::Read(const std::string& name, FileError& error) const {
  int fd = OpenForReading(name, error);
  if (fd < 0) return std::nullopt;
  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrorFromErrno(errno, 100);
      ::close(fd);
      return std::nullopt;
    }
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contents;
}

bool Files::WriteAtomic(const std::string& name, const std::string& contents, FileError& error) const {
  fs::path target = Resolve(name).value_or(directory_ / name);
  fs::path temp = target;
  temp += ".new~";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = ErrorFromErrno(errno, 101);
    return false;
  }
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrorFromErrno(errno, 101);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  int synced = ::fsync(fd);
  int sync_errno = errno;
  if (::close(fd) != 0 || synced != 0) {
    error = ErrorFromErrno(synced != 0 ? sync_errno : errno, 101);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = ErrorFromErrno(errno, 101);
    ::unlink(temp.c_str());
    return false;
  }
  SyncDirectory();  // the rename itself reaches the disk with the directory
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
