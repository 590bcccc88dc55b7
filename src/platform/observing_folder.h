// A new observing folder: the starting set of data files copied from the sample data that
// comes with the program, never over a file that is already there.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace altaz::platform {

// The data files a new folder starts with: the setup, the position, the places and the
// seven catalogues; the sample's element sets (*.TLE) come too.
extern const std::vector<std::string> kStartingFiles;

// Where the sample data is: beside the program as installed (<prefix>/bin/altaz and
// <prefix>/share/altaz), or beside a build folder in the source tree (build/altaz and
// data/), then each of `fallbacks` in order (the configured install folder). Only a folder
// that holds SETUP.DAT counts.
std::optional<std::filesystem::path> FindSampleData(const std::filesystem::path& executable,
                                                    const std::vector<std::filesystem::path>& fallbacks);

// What starting a folder did with one file.
struct StartingFileResult {
  std::string name;
  bool written = false;
  std::string why;  // when not written: the file is there already, or the error
};

// Copies each starting file and each *.TLE file of `sample` (in any case of the name)
// into `folder` under its upper-case name. A file
// that exists in the folder in any case of its name is left as it is; each new one is
// created exclusively (never through a link), written and flushed to disk.
std::vector<StartingFileResult> StartObservingFolder(const std::filesystem::path& sample,
                                                     const std::filesystem::path& folder);

}  // namespace altaz::platform
