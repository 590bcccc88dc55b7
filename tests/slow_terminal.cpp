/* A terminal that reads slowly, for the end-to-end tests: loaded into the program with
 * LD_PRELOAD, it holds up every write to a terminal by ALTAZ_TEST_SLOW_TERMINAL_MS (200
 * unless given) while the file named by ALTAZ_TEST_SLOW_TERMINAL exists, as a stalled ssh
 * session or a slow serial console holds up a program's screen output. Writes to
 * anything else go through at once. */
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static Write real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  const char* flag = std::getenv("ALTAZ_TEST_SLOW_TERMINAL");
  if (flag && isatty(fd) && access(flag, F_OK) == 0) {
    const char* ms = std::getenv("ALTAZ_TEST_SLOW_TERMINAL_MS");
    const long held_ms = ms ? std::atol(ms) : 200;
    struct timespec held = {held_ms / 1000, held_ms % 1000 * 1000000};
    nanosleep(&held, nullptr);
  }
  return real_write(fd, buf, count);
}
