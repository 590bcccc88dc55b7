/*
 * Runs the program's keyboard, screen, sound and clock in fake time, and gives tests a scratch
 * directory and a file size limit. Keys and pauses share one queue; key tests, waits and tones
 * move the same FakeClock, so a long wait costs no real time. The terminal compares the clock's
 * count of waits with the last one it saw to tell an idle poll from a busy loop.
 */
#include "support/fake_platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace altaz::testing {

namespace {
constexpr std::int64_t kIdlePollNs = 1'000'000;
// So many key tests in a row with nothing scripted mean the program waits for a key
// that the test never sends.
}  // namespace

// The monotonic clock begins at one second, so that second is taken off here and the first date
// read is exactly `start`.
FakeClock::FakeClock(platform::DateTime start)
    : OffsetClock(true), epoch_at_zero_ns_(platform::EpochNanosFromCivil(start, true) - 1'000'000'000) {}

// Returns the time before the step: with 5 per read, the first two reads differ by 5.
std::int64_t FakeClock::MonotonicNanos() {
  std::int64_t t = now_ns_;
  now_ns_ += per_read_ns_;
  return t;
}

void FakeClock::WaitUntil(std::int64_t deadline_ns) {
  ++waits_;
  // A deadline already past moves nothing, yet the wait has been counted, which IdleTick relies
  // on.
  if (deadline_ns > now_ns_) now_ns_ = deadline_ns;
}

std::int64_t FakeClock::SourceEpochNanos() { return epoch_at_zero_ns_ + now_ns_; }

void FakeTerminal::Present(const platform::CellGrid& grid, const platform::CursorState& c) {
  presented = grid;
  cursor = c;
  ++presents;
}

// Takes the pauses that have run out; true when a scripted key is next.
bool FakeTerminal::KeyReady() {
  while (!keys_.empty() && keys_.front() == kPauseMarker) keys_.pop_front();
  // Keys are 0 to 255, -1 is a pause that has run out, and lower values are pauses still running.
  return !keys_.empty() && keys_.front() > kPauseMarker;
}

bool FakeTerminal::KeyWaiting() {
  if (on_key_test) on_key_test();
  // Pause(3) is stored as -4 and climbs by one per test: three tests find nothing, and the fourth
  // drops the -1 and finds the key.
  if (!KeyReady() && !keys_.empty()) {
    // One poll of the pause passes.
    keys_.front() += 1;
    IdleTick();
    return false;
  }
  if (!keys_.empty()) {
    idle_polls_ = 0;
    return true;
  }
  IdleTick();
  if (++idle_polls_ > idle_poll_limit) throw KeysExhausted();
  return false;
}

bool FakeTerminal::WaitForKey(std::int64_t deadline_ns, const platform::InputWatch& also) {
  const std::int64_t now = clock_.MonotonicNanos();
  const std::int64_t until = std::min(deadline_ns, also.ready_at_ns);
  // Returns before on_key_test is called below, since KeyWaiting calls it itself.
  if (until <= now) return KeyWaiting();
  if (on_key_test) on_key_test();
  if (KeyReady()) {
    idle_polls_ = 0;
    return true;
  }
  std::int64_t end = until;
  if (!keys_.empty()) {
    // A pause of so many milliseconds still to go.
    const std::int64_t pause_ns = kIdlePollNs * (kPauseMarker - keys_.front());
    if (now + pause_ns <= until) {
      end = now + pause_ns;
      keys_.pop_front();
    } else {
      // Only whole milliseconds come off the pause: a wait of 2 ms turns -6 (5 ms left) into -4 (3
      // ms left).
      keys_.front() += static_cast<int>((until - now) / kIdlePollNs);
    }
  } else {
    // Rounded up, so even a wait shorter than a millisecond counts towards the limit.
    idle_polls_ += (until - now + kIdlePollNs - 1) / kIdlePollNs;
    if (idle_polls_ > idle_poll_limit) throw KeysExhausted();
  }
  ++blocked_waits;
  clock_.WaitUntil(end);
  // Marks this wait as seen, so that the next empty key test takes its millisecond again.
  waits_seen_ = clock_.waits();
  return KeyReady();
}

void FakeTerminal::IdleTick() {
  // Advance does not count as a wait. As waits_seen_ starts at -1, the very first tick takes no
  // time.
  if (clock_.waits() == waits_seen_) clock_.Advance(kIdlePollNs);
  waits_seen_ = clock_.waits();
}

// Passes what is left of a pause in one go, then takes one byte; an extended key therefore needs
// two reads.
std::uint8_t FakeTerminal::ReadKey() {
  while (!keys_.empty() && keys_.front() <= kPauseMarker) {
    int left = kPauseMarker - keys_.front();
    keys_.pop_front();
    clock_.Advance(kIdlePollNs * left);
  }
  if (keys_.empty()) throw KeysExhausted();
  int k = keys_.front();
  keys_.pop_front();
  return static_cast<std::uint8_t>(k);
}

void FakeTerminal::Type(const std::string& text) {
  // The cast keeps bytes above 127 positive; as negative numbers they would be taken for pauses.
  for (char c : text) keys_.push_back(static_cast<std::uint8_t>(c == '\n' ? '\r' : c));
}

void FakeTone::Play(int hertz, int milliseconds) {
  // Recorded before the wait, so `began` is the start of the tone and not its end.
  tones.push_back({hertz, milliseconds, clock_.Now()});
  clock_.WaitMilliseconds(milliseconds);
}

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so it needs a string it may change.
  std::string tmpl = (std::filesystem::temp_directory_path() / "altaz-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("cannot make a temporary directory");
  path_ = made;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << contents;
}

// A missing file reads as an empty string, like an empty one; Exists tells them apart.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

FakePlatform::FakePlatform() { mount.set_keep_writes(true); }

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  old_soft_ = limit.rlim_cur;
  // By default this signal ends the process; ignored, it lets the write return its error.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit goes down. The hard one stays, so the destructor can raise the soft limit
  // again without privileges.
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_soft_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // Put back after the limit, so no write meets the low limit with the old handler in place.
  std::signal(SIGXFSZ, old_handler_);
}

}  // namespace altaz::testing
