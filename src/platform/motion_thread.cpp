/*
 * Runs a move either inside Start() on the caller's thread or on one worker thread that loops for
 * the object's lifetime. For the worker, Start() fills a single slot under the mutex, Loop()
 * empties and runs it, and Join() waits for running_ to drop and rethrows what the move threw. One
 * condition variable carries both the handover and the end, so each wait tests its own predicate.
 */
#include "platform/motion_thread.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace altaz::platform {

namespace {

class InlineThread : public MotionThread {
 public:
  bool threaded() const override { return false; }
  void Start(std::function<void()> move) override {
    failure_ = nullptr;
    try {
      move();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  bool Running() const override { return false; }
  int end_fd() const override { return -1; }
  void WaitForEnd(std::int64_t) override {}
  void Join() override {
    if (auto failure = failure_) {
      // Cleared before the throw, so a second Join() returns normally.
      failure_ = nullptr;
      std::rethrow_exception(failure);
    }
  }

 private:
  std::exception_ptr failure_;
};

}  // namespace

MotionThread& InlineMotionThread() {
  static InlineThread inline_thread;
  return inline_thread;
}

RealMotionThread::RealMotionThread()
    : end_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread([this] { Loop(); });
}

// A move already running is finished first, while one still in the slot is dropped. The
// descriptors are closed only after the join, because the move may be sleeping on one.
RealMotionThread::~RealMotionThread() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (end_fd_ >= 0) close(end_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

void RealMotionThread::SleepUntil(std::int64_t deadline_ns) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t left = deadline_ns - (std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
  if (left > 0) {
    // With 2,500,000,000 ns left this is 2 s and 500,000,000 ns.
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    pollfd fd{wake_fd_, POLLIN, 0};
    (void)ppoll(&fd, wake_fd_ >= 0 ? 1 : 0, &timeout, nullptr);
  }
  std::uint64_t count = 0;
  // Resets the counter, so several wakes count as one and a used wake does not cut the next sleep
  // short.
  if (wake_fd_ >= 0) (void)!read(wake_fd_, &count, sizeof count);
}

void RealMotionThread::Wake() {
  const std::uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
}

void RealMotionThread::Start(std::function<void()> move) {
  {
    std::lock_guard lock(mutex_);
    move_ = std::move(move);
    has_move_ = true;
    // Set here rather than in Loop(), so a Join() right after Start() waits even if the worker has
    // not woken yet.
    running_ = true;
    failure_ = nullptr;
  }
  changed_.notify_all();
}

bool RealMotionThread::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void RealMotionThread::WaitForEnd(std::int64_t deadline_ns) {
  // steady_clock is CLOCK_MONOTONIC, the clock of the deadlines.
  const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline_ns)};
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, until, [this] { return !running_; });
}

void RealMotionThread::Join() {
  std::exception_ptr failure;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !running_; });
    failure = failure_;
    failure_ = nullptr;
  }
  std::uint64_t count = 0;
  // Makes the descriptor unreadable again until the next move ends; being non-blocking, it returns
  // at once if no move ran.
  if (end_fd_ >= 0) (void)!read(end_fd_, &count, sizeof count);
  if (failure) std::rethrow_exception(failure);
}

// Blocks until a move comes; the lock is held only to take it and to say it ended, never
// while it runs.
void RealMotionThread::Loop() {
  // Signals are the main thread's: its waits wake for them, and the steps never do.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    std::function<void()> move;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return has_move_ || quit_; });
      if (quit_) return;
      move = std::move(move_);
      has_move_ = false;
    }
    std::exception_ptr failure;
    try {
      move();
    } catch (...) {
      failure = std::current_exception();
    }
    // Destroys the callable and its captures before running_ drops, so none outlive Join().
    move = nullptr;
    {
      std::lock_guard lock(mutex_);
      failure_ = failure;
      // Told on the descriptor before the end is seen, so that Join always takes it.
      const std::uint64_t one = 1;
      if (end_fd_ >= 0) (void)!write(end_fd_, &one, sizeof one);
      running_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace altaz::platform
