// A new observing folder from the sample data.
#include "platform/observing_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/files.h"

namespace altaz::platform {

// The order here is the order of the results; names of *.TLE files found in the sample are added
// after these.
const std::vector<std::string> kStartingFiles = {
    "SETUP.DAT",    "POSITION.DAT", "PLACES.DAT",  "MULTIPLE.OBJ", "OCLUSTER.OBJ",
    "GCLUSTER.OBJ", "BRIGHT.OBJ",   "NEBULAE.OBJ", "GALAXIES.OBJ", "MISC.OBJ"};

namespace {

// The error_code overload turns a missing or unreadable folder into a plain no instead of an
// exception, so the search moves on to the next candidate.
bool HoldsSampleData(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "SETUP.DAT", ec);
}

// Writes `contents` to a file that must not exist yet; on failure nothing is left behind.
bool WriteNewFile(const std::filesystem::path& path, const std::string& contents, std::string& why) {
  // O_EXCL makes the check and the creation one step, so a file that appears after the caller
  // looked is still not overwritten. Failure returns before the unlink below, which must only
  // remove a file created here.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = errno == EEXIST ? "exists already" : std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  // One write may take only part of the data, so `done` marks where the next one resumes.
  while (ok && done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  // Taken before close and unlink, as either may change errno.
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace

std::optional<std::filesystem::path> FindSampleData(const std::filesystem::path& executable,
                                                    const std::vector<std::filesystem::path>& fallbacks) {
  std::vector<std::filesystem::path> candidates;
  if (!executable.empty()) {
    // Two levels up: /usr/bin/altaz gives /usr, hence /usr/share/altaz; src/build/altaz gives src,
    // hence src/data.
    const auto prefix = executable.parent_path().parent_path();
    candidates.push_back(prefix / "share" / "altaz");
    candidates.push_back(prefix / "data");  // a build folder inside the source tree
  }
  candidates.insert(candidates.end(), fallbacks.begin(), fallbacks.end());
  for (const auto& c : candidates)
    if (!c.empty() && HoldsSampleData(c)) return c;
  return std::nullopt;
}

std::vector<StartingFileResult> StartObservingFolder(const std::filesystem::path& sample,
                                                     const std::filesystem::path& folder) {
  Files here(folder);
  std::vector<StartingFileResult> results;
  std::vector<std::string> names = kStartingFiles;
  for (const auto& found : Files(sample).Find("*.TLE")) {
    std::string upper = found;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(upper);
  }
  for (const auto& name : names) {
    StartingFileResult r{name, false, ""};
    if (auto existing = here.Resolve(name)) {
      r.why = existing->filename().string() + " exists already";
    } else {
      const auto source = Files(sample).Resolve(name);
      // If the name does not resolve, the plain path is tried, and its failure to open gives the
      // reason below.
      std::ifstream in(source.value_or(sample / name), std::ios::binary);
      if (!in) {
        r.why = "not in the sample data at " + (sample / name).string();
      } else {
        std::ostringstream text;
        text << in.rdbuf();
        r.written = WriteNewFile(folder / name, text.str(), r.why);
      }
    }
    results.push_back(std::move(r));
  }
  // Syncing the folder makes the new directory entries durable, not just the contents; failure
  // here leaves the results unchanged.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return results;
}

}  // namespace altaz::platform
