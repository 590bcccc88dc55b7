// The data directory: wildcard search and whole-file reads and atomic writes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace altaz::platform {

// A failed file operation: a DOS-style error number and the reason in words.
struct FileError {
  int code = 0;
  std::string reason;
};

// No text file the program reads is near this size: a larger one is refused unread, so
// whatever lies in the folder the memory a read takes stays bounded.
inline constexpr std::uint64_t kMaxTextFileBytes = 16 * 1024 * 1024;
// The DOS error number of a file refused for its size ("not enough memory").
inline constexpr int kTooLargeCode = 8;
// Why a FIFO, a device or a socket at a data file's name is not read (access denied).
inline constexpr const char* kNotRegularFile = "not a regular file";

// The first bytes of a file and its whole size.
struct FileHead {
  std::string text;
  std::uint64_t size = 0;
};

// DOS wildcard match of a plain file name: '*' and '?', case-insensitive; "*.*" also
// matches a name without a dot.
bool WildcardMatch(const std::string& pattern, const std::string& name);

class Files {
 public:
  explicit Files(std::filesystem::path directory);
  const std::filesystem::path& directory() const { return directory_; }

  // Names of the regular files in the directory that match the pattern, sorted.
  std::vector<std::string> Find(const std::string& pattern) const;
  // The path of an existing file whose name equals `name` ignoring case (the exact name
  // is preferred).
  std::optional<std::filesystem::path> Resolve(const std::string& name) const;
  // The directory as a full path, for telling the user where a file went.
  std::string FullDirectory() const;
  // Whether the file can be opened for reading; when not, `error` says why.
  bool CanRead(const std::string& name, FileError& error) const;
  // Reads a whole file. On failure returns nothing and fills `error`; a file larger than
  // kMaxTextFileBytes is refused unread (kTooLargeCode).
  std::optional<std::string> Read(const std::string& name, FileError& error) const;
  // Reads at most `max_bytes` from the start of a file of any size.
  std::optional<FileHead> ReadHead(const std::string& name, std::size_t max_bytes, FileError& error) const;
  // Replaces the file with `contents`: written to a new temporary file of a unique name
  // in the same directory (never an existing file or link), flushed to disk and renamed
  // over the old one; on failure nothing of the write is left behind. An existing file with the
  // name in another case is replaced under its own name.
  bool WriteAtomic(const std::string& name, const std::string& contents, FileError& error) const;
  // Removes the file (in any case of its name) and flushes the directory; a file that is
  // not there counts as removed.
  bool Remove(const std::string& name, FileError& error) const;

 private:
  // An open descriptor of a readable regular file, or -1 with `error` filled; never
  // waits in the open.
  int OpenForReading(const std::string& name, FileError& error) const;
  // Flushes the directory entries; false with errno set when that fails.
  bool SyncDirectory() const;

  std::filesystem::path directory_;
};

}  // namespace altaz::platform
