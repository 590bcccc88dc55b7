// A failure that stops the program: reported after the terminal is restored.
#pragma once
#include <stdexcept>
#include <string>

namespace altaz {

// DOS run-time error numbers used in the report.
namespace error_code {
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kDiskRead = 100;
constexpr int kDiskWrite = 101;
constexpr int kInvalidNumericFormat = 106;
constexpr int kRangeCheck = 201;
}  // namespace error_code

struct RunTimeError : std::runtime_error {
  RunTimeError(int code_, std::string file_, std::string reason_)
      : std::runtime_error(reason_), code(code_), file(std::move(file_)), reason(std::move(reason_)) {}
  int code;
  std::string file;
  std::string reason;
};

// A read past the end of a file: the file is cut short. Its own type, so a reader that
// skips bad entries can catch a cut-short last entry and keep the ones before it.
struct FileEndsEarly : RunTimeError {
  FileEndsEarly(std::string file_, int line_)
      : RunTimeError(error_code::kDiskRead, std::move(file_), "ends early at line " + std::to_string(line_)),
        line(line_) {}
  int line;  // the line on which the missing value was looked for
};

// A save of POSITION.DAT that failed. It carries the lines the file should have held, so
// the report can give the user the counted position to enter again.
struct PositionNotSaved : RunTimeError {
  PositionNotSaved(const RunTimeError& e, std::string lines_) : RunTimeError(e), lines(std::move(lines_)) {}
  std::string lines;  // the file's four lines, each ended by "\n"
};

}  // namespace altaz
