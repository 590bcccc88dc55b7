// The real terminal refuses to start where stdin or stdout is no terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ncurses_terminal.h"

namespace altaz::platform {
namespace {

// Points one of the standard descriptors at /dev/null for the life of the object.
class Redirected {
 public:
  explicit Redirected(int fd) : fd_(fd), saved_(dup(fd)) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, fd_);
    close(null);
  }
  ~Redirected() {
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

TEST(NcursesTerminal, OpenFailsWithTheReasonWhenNotOnATerminal) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    std::string error;
    std::unique_ptr<NcursesTerminal> terminal;
    {
      Redirected away(fd);
      terminal = NcursesTerminal::Open(error);
    }
    EXPECT_EQ(terminal, nullptr);
    EXPECT_NE(error.find(fd == STDIN_FILENO ? "standard input is not a terminal" : "not a terminal"),
              std::string::npos)
        << error;
  }
}

}  // namespace
}  // namespace altaz::platform
