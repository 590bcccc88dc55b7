// The fake platform: a scripted keyboard, an in-memory screen, a clock that only moves
// when told to (or when something waits on it), a recording speaker, the simulated
// mount and a temporary directory of its own.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/simulated_mount.h"
#include "platform/system_clock.h"
#include "support/fake_network.h"

namespace altaz::testing {

// Thrown when a test's script of keys runs out while the program still waits for one.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the scripted keys ran out") {}
};

class FakeClock : public platform::OffsetClock {
 public:
  // Starts at the given civil time (taken as UTC, whatever TZ says).
  explicit FakeClock(platform::DateTime start = {2026, 12, 22, 2, 21, 30, 0, 0});
  std::int64_t MonotonicNanos() override;
  void WaitUntil(std::int64_t deadline_ns) override;
  void Advance(std::int64_t ns) { now_ns_ += ns; }
  // How many waits have been made; a key test between two steps sees it change.
  long waits() const { return waits_; }
  // Each read of the monotonic clock moves it on by this much (0: it stands still).
  void set_advance_per_read(std::int64_t ns) { per_read_ns_ = ns; }
  // How many times motion began (outermost scopes only, as the real clock counts them).
  void BeginMotion() override {
    if (motion_depth_++ == 0) ++motions_begun_;
  }
  void EndMotion() override {
    if (motion_depth_ > 0) --motion_depth_;
  }
  long motions_begun() const { return motions_begun_; }
  // Motion has begun and not yet ended: real time would be held.
  bool in_motion() const { return motion_depth_ > 0; }
  // The fake runs on the site's local time already: the zone is only kept for tests to
  // read, and the machine's zone is what a test sets.
  void SetZone(int hours_east) override { zone_ = hours_east; }
  std::optional<int> zone() const { return zone_; }
  std::optional<long> MachineZoneSeconds() override { return machine_zone_seconds_; }
  void set_machine_zone_seconds(std::optional<long> s) { machine_zone_seconds_ = s; }

 protected:
  std::int64_t SourceEpochNanos() override;

 private:
  std::int64_t epoch_at_zero_ns_;
  std::int64_t now_ns_ = 1'000'000'000;
  std::int64_t per_read_ns_ = 0;
  long waits_ = 0;
  int motion_depth_ = 0;
  long motions_begun_ = 0;
  std::optional<int> zone_;
  std::optional<long> machine_zone_seconds_;
};

class FakeTerminal : public platform::Terminal {
 public:
  explicit FakeTerminal(FakeClock& clock) : clock_(clock) {}
  void Present(const platform::CellGrid& grid, const platform::CursorState& cursor) override;
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  // With no key scripted (or a pause before it), time passes as it would: the clock moves
  // on to the deadline, the moment `also` is ready or the end of the pause, whichever
  // comes first. A deadline already past makes it a key test like KeyWaiting.
  bool WaitForKey(std::int64_t deadline_ns, const platform::InputWatch& also) override;
  void Bell() override { ++bells; }

  // Queue keys: plain characters, or an extended key as 0 followed by its code.
  void Type(const std::string& text);
  void Press(std::uint8_t code) { keys_.push_back(code); }
  void PressExtended(std::uint8_t code) { keys_.push_back(0), keys_.push_back(code); }
  // Lets this many empty key tests pass (each moving the clock by a millisecond) before
  // the next scripted key shows up, or as many milliseconds of a wait; models the user
  // pausing.
  void Pause(int empty_polls) { keys_.push_back(kPauseMarker - empty_polls); }
  bool Exhausted() const { return keys_.empty(); }
  // An empty key test moves the clock on by a millisecond, as a real idle poll takes
  // about that long, unless the program has waited (a step delay, a tone) since the
  // last test: then the test is part of a busy loop and takes no time.

  // Called at every key test before it looks at the script: a test can watch a run pass
  // by pass (a run tests the keyboard once per pass) and queue keys as it goes.
  std::function<void()> on_key_test;
  // So many key tests in a row with nothing scripted (or so many milliseconds of waits)
  // mean the program waits for a key that the test never sends (20 000: 20 s of fake
  // idle time). A test of a long wait raises it.
  long idle_poll_limit = 20'000;
  // How many waits for a key have blocked (moved the clock on), for a test that an idle
  // screen wakes only when it must.
  long blocked_waits = 0;

  platform::CellGrid presented;
  platform::CursorState cursor;
  int presents = 0;
  int bells = 0;

 private:
  void IdleTick();
  bool KeyReady();
  static constexpr int kPauseMarker = -1;
  FakeClock& clock_;
  std::deque<int> keys_;
  long idle_polls_ = 0;
  long waits_seen_ = -1;
};

struct ToneRecord {
  int hertz;
  int milliseconds;
  platform::DateTime began{};  // the clock's date and time as the tone began
};

class FakeTone : public platform::Tone {
 public:
  explicit FakeTone(FakeClock& clock) : clock_(clock) {}
  void Play(int hertz, int milliseconds) override;
  bool HasSound() const override { return has_sound; }
  std::vector<ToneRecord> tones;
  bool has_sound = true;

 private:
  FakeClock& clock_;
};

// A directory of its own, removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, const std::string& contents) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// While it lives, no file of the process may grow past `bytes` (a write past it fails
// with EFBIG, as on a full disk); restored when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

struct FakePlatform {
  FakePlatform();
  FakeClock clock;
  FakeTerminal terminal{clock};
  FakeTone tone{clock};
  platform::SimulatedMount mount{clock, platform::OutputPolarity::Learn};
  TempDir dir;
  platform::Files files{dir.path()};
  FakeTcpListener listener{clock};
  FakeTcpListener lx200_listener{clock, platform::kDefaultLx200Address};
  platform::Platform platform{terminal, clock, tone, mount, files, listener, lx200_listener};
};

}  // namespace altaz::testing
