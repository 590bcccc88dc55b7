// The real terminal on ncursesw: the 80x25 cell grid drawn cell by cell (only what
// changed), PC colours mapped to the terminal's, keys turned into PC key codes, and the
// signals and exit paths that must give the terminal back.
#include "platform/ncurses_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <limits>
#include <langinfo.h>

#include <curses.h>

#include "platform/cp437.h"
#include "platform/key_map.h"

namespace altaz::platform {

namespace {

// An idle key test waits this long for input when the previous test was this recent.
constexpr std::int64_t kIdleWaitNs = 1'000'000;

// A wait with no deadline.
constexpr std::int64_t kNoDeadline = -1;
// Readable input that curses cannot read this many times running is a dead terminal.
constexpr int kUnreadableLimit = 100;

// PC colour numbers 0..7 as curses colours; 8..15 are the bright versions.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the signal handlers and exit hooks may touch. Only one terminal is open at a time.
volatile std::sig_atomic_t g_quit_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_curses_active = 0;
// A byte written here by the signal handlers wakes a blocked wait at once, even one that
// began just after the handler looked at nothing (the read end is polled with stdin).
int g_wake_pipe[2] = {-1, -1};
bool g_have_termios = false;
termios g_saved_termios{};
// Leaves the alternate screen, shows the cursor and resets the colours; written with
// write(2) from a fatal-signal handler, where curses may not run.
char g_reset_sequence[256];
std::size_t g_reset_length = 0;
std::terminate_handler g_previous_terminate = nullptr;
bool g_hooks_installed = false;

constexpr int kQuitSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
struct sigaction g_previous_quit_actions[std::size(kQuitSignals)];
struct sigaction g_previous_winch_action;

std::int64_t NowNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Voluntary context switches of this thread: the count moves when it slept (a step
// delay, a tone), which marks a pass that did work rather than an idle poll.
long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

void WakeWaits() {
  if (g_wake_pipe[1] < 0) return;
  int saved = errno;
  ssize_t ignored = write(g_wake_pipe[1], "", 1);
  (void)ignored;
  errno = saved;
}

void DrainWakePipe() {
  char bytes[64];
  while (read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

void OpenWakePipe() {
  if (g_wake_pipe[0] >= 0) return;
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
}

void CloseWakePipe() {
  int read_end = g_wake_pipe[0], write_end = g_wake_pipe[1];
  g_wake_pipe[0] = g_wake_pipe[1] = -1;
  if (write_end >= 0) close(write_end);
  if (read_end >= 0) close(read_end);
}

void OnQuitSignal(int signal) {
  if (g_quit_signal != 0 && signal != SIGHUP) {
    // Asked a second time while the program has not reached a key test: give the
    // terminal back and end at once. A hang-up can arrive twice on its own and never
    // cuts the quit sequence short.
    if (g_have_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    if (g_reset_length > 0) {
      ssize_t ignored = write(STDOUT_FILENO, g_reset_sequence, g_reset_length);
      (void)ignored;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  if (g_quit_signal == 0) g_quit_signal = signal;
  WakeWaits();
}

void OnWindowChange(int) {
  g_resized = 1;
  WakeWaits();
}

void OnFatalSignal(int signal) {
  // Only async-signal-safe calls here: the saved tty modes and a fixed reset string.
  if (g_curses_active) {
    if (g_have_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    if (g_reset_length > 0) {
      ssize_t ignored = write(STDOUT_FILENO, g_reset_sequence, g_reset_length);
      (void)ignored;
    }
  }
  // SA_RESETHAND has put the default action back; this ends the process as it would have.
  std::raise(signal);
}

void EndCurses() {
  if (!g_curses_active) return;
  g_curses_active = 0;
  endwin();
}

void AtExitRestore() { EndCurses(); }

void OnTerminate() {
  EndCurses();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void InstallQuitHandlers() {
  g_quit_signal = 0;
  g_resized = 0;
  for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or poll returns to look at the flag
    sigaction(kQuitSignals[i], &action, &g_previous_quit_actions[i]);
  }
  // Ours rather than curses' own, so that a key test with no input need not ask curses.
  struct sigaction action {};
  action.sa_handler = OnWindowChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &g_previous_winch_action);
}

void RestoreQuitHandlers() {
  for (std::size_t i = 0; i < std::size(kQuitSignals); ++i)
    sigaction(kQuitSignals[i], &g_previous_quit_actions[i], nullptr);
  sigaction(SIGWINCH, &g_previous_winch_action, nullptr);
}

void InstallExitHooks() {
  if (g_hooks_installed) return;
  g_hooks_installed = true;
  std::atexit(AtExitRestore);
  g_previous_terminate = std::set_terminate(OnTerminate);
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal, &action, nullptr);
  }
}

void AppendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(value);
  if (g_reset_length + length >= sizeof g_reset_sequence) return;
  std::memcpy(g_reset_sequence + g_reset_length, value, length);
  g_reset_length += length;
}

const char* QuitReason(int signal) {
  switch (signal) {
    case SIGHUP: return "the terminal hung up (SIGHUP)";
    case SIGTERM: return "asked to stop (SIGTERM)";
    case SIGINT: return "interrupted (SIGINT)";
    default: return "stopped by a signal";
  }
}

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Where the terminal cannot show Unicode: the line-drawing set for the box characters
// and the degree sign, '?' for the rest of the upper half.
const cchar_t* FallbackGlyph(std::uint8_t ch) {
  switch (ch) {
    case 0xB3: case 0xBA: return WACS_VLINE;
    case 0xC4: case 0xCD: return WACS_HLINE;
    case 0xDA: case 0xC9: return WACS_ULCORNER;
    case 0xBF: case 0xBB: return WACS_URCORNER;
    case 0xC0: case 0xC8: return WACS_LLCORNER;
    case 0xD9: case 0xBC: return WACS_LRCORNER;
    case 0xC3: case 0xCC: return WACS_LTEE;
    case 0xB4: case 0xB9: return WACS_RTEE;
    case 0xC2: case 0xCB: return WACS_TTEE;
    case 0xC1: case 0xCA: return WACS_BTEE;
    case 0xC5: case 0xCE: return WACS_PLUS;
    case 0xF8: return WACS_DEGREE;
    case 0xF1: return WACS_PLMINUS;
    case 0xB0: case 0xB1: case 0xB2: return WACS_CKBOARD;
    case 0xDB: return WACS_BLOCK;
    default: return nullptr;
  }
}

}  // namespace

struct NcursesTerminal::State {
  SCREEN* screen = nullptr;
  bool open = false;
  bool utf8 = true;
  int colours = 0;  // 16: bright colours direct; 8: bright foreground as bold; 0: none

  // The grid as last presented, and whether the terminal shows it.
  CellGrid grid;
  CursorState cursor;
  bool have_grid = false;
  bool drawn = false;
  bool too_small = false;
  int cursor_visibility = -1;

  std::deque<std::uint8_t> keys;
  std::vector<pollfd> poll_fds;  // kept, so that a wait allocates nothing
  std::int64_t last_test_end_ns = 0;
  long last_test_switches = 0;
  int unreadable = 0;
  bool lost = false;

  void Style(std::uint8_t attr, attr_t& attrs, short& pair) const {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    if (colours == 16) {
      pair = static_cast<short>(((bg << 4) | fg) + 1);
    } else if (colours == 8) {
      // Pair 0 is the terminal's own light gray on black, so the pair number runs from
      // light gray (7) down.
      pair = static_cast<short>(((bg << 3) | (fg & 7)) ^ 7);
      if (fg >= 8) attrs |= A_BOLD;
    } else {
      if (bg != 0) attrs |= A_REVERSE;
      if (fg >= 8) attrs |= A_BOLD;
    }
  }

  void SetUpColours() {
    colours = 0;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      colours = 16;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(((bg << 4) | fg) + 1),
                    static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0)), kCursesColour[bg]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours = 8;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
          int pair = ((bg << 3) | fg) ^ 7;
          if (pair != 0) init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
        }
    }
  }

  void PutCell(int column, int row, const Cell& cell) {
    attr_t attrs;
    short pair;
    Style(cell.attr, attrs, pair);
    cchar_t cc{};
    if (utf8 || cell.ch < 0x80) {
      char32_t u = Cp437ToUnicode(cell.ch);
      wchar_t text[2] = {static_cast<wchar_t>(u), L'\0'};
      if (!utf8 && (u < 0x20 || u >= 0x7F)) text[0] = L'?';
      setcchar(&cc, text, attrs, pair, nullptr);
    } else if (const cchar_t* glyph = FallbackGlyph(cell.ch)) {
      wchar_t text[CCHARW_MAX + 1];
      attr_t glyph_attrs;
      short glyph_pair;
      getcchar(glyph, text, &glyph_attrs, &glyph_pair, nullptr);
      setcchar(&cc, text, attrs | (glyph_attrs & A_ALTCHARSET), pair, nullptr);
    } else {
      wchar_t text[2] = {L'?', L'\0'};
      setcchar(&cc, text, attrs, pair, nullptr);
    }
    // The last cell of the screen leaves curses nowhere to move the cursor and reports
    // an error, but the cell is drawn.
    mvadd_wch(row - 1, column - 1, &cc);
  }

  void SetCursorVisibility(int visibility) {
    if (visibility == cursor_visibility) return;
    curs_set(visibility);
    cursor_visibility = visibility;
  }

  bool MeasureTooSmall() {
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    too_small = columns < kScreenColumns || rows < kScreenRows;
    return too_small;
  }

  void ShowSizeMessage() {
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    std::string message = "altaz needs a terminal of at least 80 columns by 25 rows; this one is " +
                          std::to_string(columns) + "x" + std::to_string(rows) + ". Make it larger to go on.";
    attrset(A_NORMAL);
    erase();
    // Wrapped at blanks to the width there is.
    int row = 0;
    std::size_t start = 0;
    while (start < message.size() && row < rows) {
      std::size_t length = std::min(message.size() - start, static_cast<std::size_t>(std::max(columns, 1)));
      if (start + length < message.size()) {
        std::size_t blank = message.rfind(' ', start + length);
        if (blank != std::string::npos && blank > start) length = blank - start;
      }
      mvaddnstr(row++, 0, message.c_str() + start, static_cast<int>(length));
      start += length;
      while (start < message.size() && message[start] == ' ') ++start;
    }
    SetCursorVisibility(0);
    refresh();
  }

  void Draw() {
    if (too_small) {
      ShowSizeMessage();
      return;
    }
    if (!have_grid) return;
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column) PutCell(column, row, grid.at(column, row));
    drawn = true;
    PlaceCursor();
  }

  void PlaceCursor() {
    move(cursor.row - 1, cursor.column - 1);
    SetCursorVisibility(cursor.shape == CursorShape::Hidden ? 0 : 1);
    refresh();
  }

  void OnResize() {
    MeasureTooSmall();
    clearok(curscr, TRUE);
    erase();
    drawn = false;
    Draw();
  }

  // Moves every key curses has into the queue, without waiting.
  void DrainCurses() {
    for (;;) {
      wint_t ch = 0;
      int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) return;
      unreadable = 0;
      if (kind == KEY_CODE_YES && ch == KEY_RESIZE) continue;
      PcKeyCodes pc = PcKeyFromCurses(kind == KEY_CODE_YES, static_cast<std::uint32_t>(ch));
      if (kind == OK && ch == key::kEsc) pc = AfterEsc(pc);
      for (int i = 0; i < pc.count; ++i) keys.push_back(pc.codes[i]);
    }
  }

  // An Esc with more input right behind it is one key with what follows (Alt and a key,
  // or a control sequence curses did not know), never Esc and then a plain key.
  PcKeyCodes AfterEsc(PcKeyCodes esc) {
    wint_t ch = 0;
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) return esc;
    if (kind == KEY_CODE_YES) return PcKeyFromCurses(true, static_cast<std::uint32_t>(ch));  // Alt and a known key
    if (ch == key::kEsc) {  // Esc twice: the first is a key of its own
      unget_wch(ch);
      return esc;
    }
    if (!StartsControlSequence(static_cast<std::uint32_t>(ch))) return PcAltKey(static_cast<std::uint32_t>(ch));
    // The rest of the sequence, up to its final byte.
    constexpr int kLongestSequence = 32;
    for (int n = 0; n < kLongestSequence; ++n) {
      if (wget_wch(stdscr, &ch) == ERR) break;
      if (EndsControlSequence(static_cast<std::uint32_t>(ch))) break;
    }
    return {};
  }

  void TakeResize() {
    if (!g_resized) return;
    g_resized = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      resizeterm(size.ws_row, size.ws_col);
    OnResize();
  }

  // Waits until the monotonic deadline (kNoDeadline: none; one already past: not at all)
  // for input, a signal or something in `also`, then takes what there is. Curses is asked
  // only when stdin has something: after a drain its own buffer is empty.
  void Gather(std::int64_t deadline_ns, const InputWatch* also = nullptr) {
    TakeResize();
    std::vector<pollfd>& fds = poll_fds;
    fds.clear();
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    if (g_wake_pipe[0] >= 0) fds.push_back({g_wake_pipe[0], POLLIN, 0});
    if (also != nullptr)
      for (int fd : also->fds) fds.push_back({fd, POLLIN, 0});
    const nfds_t count = fds.size();
    // A source that will have something at a known moment ends the wait then.
    if (also != nullptr && also->ready_at_ns != std::numeric_limits<std::int64_t>::max() &&
        (deadline_ns == kNoDeadline || also->ready_at_ns < deadline_ns)) {
      deadline_ns = also->ready_at_ns;
    }
    timespec timeout{};
    timespec* limit = nullptr;
    if (deadline_ns != kNoDeadline) {
      std::int64_t left = std::max<std::int64_t>(0, deadline_ns - NowNanos());
      timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      limit = &timeout;
    }
    int ready = ppoll(fds.data(), count, limit, nullptr);
    if (ready > 0 && count > 1 && fds[1].fd == g_wake_pipe[0] && (fds[1].revents & POLLIN)) DrainWakePipe();
    TakeResize();
    if (ready <= 0 || fds[0].revents == 0) return;  // nothing, a signal or other input
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      lost = true;
      return;
    }
    std::size_t before = keys.size();
    DrainCurses();
    if (keys.size() == before && ++unreadable >= kUnreadableLimit) lost = true;
  }

  void NoteTestEnd() {
    last_test_end_ns = NowNanos();
    last_test_switches = VoluntarySwitches();
  }

  void CheckQuit() const {
    if (g_quit_signal != 0) throw QuitRequest{QuitReason(g_quit_signal)};
    if (lost) throw QuitRequest{"the terminal went away"};
  }
};

std::unique_ptr<NcursesTerminal> NcursesTerminal::Open(std::string& error) {
  if (g_curses_active) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal; run altaz in a terminal window";
    return nullptr;
  }
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal; run altaz in a terminal window";
    return nullptr;
  }

  std::setlocale(LC_ALL, "");
  // An unset locale is usually just a missing LANG; today's terminals speak UTF-8.
  if (!CodesetIsUtf8() && std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");

  g_have_termios = tcgetattr(STDIN_FILENO, &g_saved_termios) == 0;
  // Installed before curses starts, so that curses leaves these signals to us.
  InstallQuitHandlers();

  OpenWakePipe();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    RestoreQuitHandlers();
    CloseWakePipe();
    const char* term = std::getenv("TERM");
    error = std::string("cannot drive this terminal (TERM=") + (term ? term : "") + " is unknown)";
    return nullptr;
  }
  set_term(screen);
  g_curses_active = 1;
  InstallExitHooks();

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(25);  // Esc on its own is seen at once, not after a second

  g_reset_length = 0;
  AppendCapability("rmcup");
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");

  std::unique_ptr<NcursesTerminal> terminal(new NcursesTerminal());
  terminal->state_ = std::make_unique<State>();
  State& s = *terminal->state_;
  s.screen = screen;
  s.open = true;
  s.utf8 = CodesetIsUtf8();
  s.SetUpColours();
  s.last_test_switches = VoluntarySwitches();
  erase();
  if (s.MeasureTooSmall()) s.ShowSizeMessage();
  return terminal;
}

NcursesTerminal::~NcursesTerminal() { Close(); }

void NcursesTerminal::Close() {
  if (!state_ || !state_->open) return;
  state_->open = false;
  EndCurses();
  delscreen(state_->screen);
  state_->screen = nullptr;
  RestoreQuitHandlers();
  CloseWakePipe();
}

void NcursesTerminal::Present(const CellGrid& grid, const CursorState& cursor) {
  State& s = *state_;
  if (!s.open) return;
  if (s.too_small) {
    s.grid = grid, s.cursor = cursor, s.have_grid = true;
    return;
  }
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = grid.at(column, row);
      if (!s.drawn || !s.have_grid || !(cell == s.grid.at(column, row))) s.PutCell(column, row, cell);
    }
  s.grid = grid, s.cursor = cursor, s.have_grid = true, s.drawn = true;
  s.PlaceCursor();
}

bool NcursesTerminal::KeyWaiting() {
  State& s = *state_;
  s.CheckQuit();
  if (!s.open) return false;
  if (s.keys.empty()) {
    std::int64_t now = NowNanos();
    s.Gather(now);
    if (s.keys.empty() && !s.lost) {
      // Only a loop that polls with nothing else to do is held up: a pass that slept
      // (a step delay, a tone) or took a millisecond or more goes on at once.
      now = NowNanos();
      if (now - s.last_test_end_ns < kIdleWaitNs && VoluntarySwitches() == s.last_test_switches)
        s.Gather(now + kIdleWaitNs);
    }
  }
  s.NoteTestEnd();
  s.CheckQuit();
  return !s.keys.empty();
}

bool NcursesTerminal::WaitForKey(std::int64_t deadline_ns, const InputWatch& also) {
  State& s = *state_;
  s.CheckQuit();
  if (!s.open) return false;
  if (s.keys.empty()) s.Gather(deadline_ns, &also);
  s.NoteTestEnd();
  s.CheckQuit();
  return !s.keys.empty();
}

std::uint8_t NcursesTerminal::ReadKey() {
  State& s = *state_;
  for (;;) {
    s.CheckQuit();
    if (!s.keys.empty()) break;
    if (!s.open) throw QuitRequest{"the terminal is closed"};
    s.Gather(kNoDeadline);
  }
  std::uint8_t code = s.keys.front();
  s.keys.pop_front();
  s.NoteTestEnd();
  return code;
}

void NcursesTerminal::Bell() {
  if (state_->open) beep();
}

}  // namespace altaz::platform
