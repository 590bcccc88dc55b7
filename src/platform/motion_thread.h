// Where the motion core runs its moves: in a thread of its own (the program), or in the
// caller's thread, at once (tests and benchmarks that drive the core on a fake clock).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace altaz::platform {

class MotionThread {
 public:
  virtual ~MotionThread() = default;
  // True when moves run in a thread of their own, so the caller goes on while they run.
  virtual bool threaded() const = 0;
  // Hands the move over. Without a thread it runs here and now, and what it throws comes
  // out of Join().
  virtual void Start(std::function<void()> move) = 0;
  // True while the move handed over runs.
  virtual bool Running() const = 0;
  // A descriptor that polls readable once the move has ended (-1 without a thread), so a
  // wait for a key wakes at the move's end.
  virtual int end_fd() const = 0;
  // Waits until the move has ended or the monotonic clock reaches the deadline.
  virtual void WaitForEnd(std::int64_t deadline_ns) = 0;
  // Waits for the move to end and throws on what it threw.
  virtual void Join() = 0;
  // The move's: sleeps until the monotonic clock reaches the deadline or the main thread
  // wakes it (at once without a thread). The main thread's: wakes that sleep, or the next
  // one if the move is not asleep now.
  virtual void SleepUntil(std::int64_t /*deadline_ns*/) {}
  virtual void Wake() {}
};

// The moves run in the caller's thread (the default of a Platform).
MotionThread& InlineMotionThread();

// The moves run in one thread started here, which blocks between them.
class RealMotionThread : public MotionThread {
 public:
  RealMotionThread();
  ~RealMotionThread() override;
  RealMotionThread(const RealMotionThread&) = delete;
  RealMotionThread& operator=(const RealMotionThread&) = delete;
  bool threaded() const override { return true; }
  void Start(std::function<void()> move) override;
  bool Running() const override;
  int end_fd() const override { return end_fd_; }
  void WaitForEnd(std::int64_t deadline_ns) override;
  void Join() override;
  void SleepUntil(std::int64_t deadline_ns) override;
  void Wake() override;

 private:
  void Loop();
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> move_;
  bool has_move_ = false;
  bool running_ = false;
  bool quit_ = false;
  std::exception_ptr failure_;
  int end_fd_ = -1;
  int wake_fd_ = -1;
  std::thread thread_;
};

}  // namespace altaz::platform
