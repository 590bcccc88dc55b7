// The speaker on ALSA: a sine tone on the "default" playback device, 16-bit mono. The
// length of a tone is kept by the clock, not by the sound card, and where no device
// opens the same time passes in silence.
#include "platform/alsa_tone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace altaz::platform {

namespace {

constexpr unsigned kSampleRate = 44100;     // frames per second
constexpr unsigned kLatencyUs = 30'000;     // the device's buffer, microseconds
constexpr double kAmplitude = 0.3 * 32767;  // a third of full scale
constexpr double kFadeSeconds = 0.002;      // rise and fall, so the tone does not click

// ALSA reports its own errors on stderr, which is the screen.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct AlsaTone::State {
  snd_pcm_t* pcm = nullptr;
  snd_pcm_uframes_t period = 0;  // frames
  std::vector<std::int16_t> chunk;
};

AlsaTone::AlsaTone(Clock& clock) : clock_(clock), state_(std::make_unique<State>()) {
  snd_lib_error_set_handler(IgnoreAlsaError);
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking, so a device held by another program cannot hang start-up.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1,
                         kLatencyUs) < 0 ||
      snd_pcm_get_params(pcm, &buffer, &period) < 0 || period == 0) {
    snd_pcm_close(pcm);
    return;
  }
  // Start playing as soon as one period is queued rather than when the buffer is full.
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) == 0 && snd_pcm_sw_params_set_start_threshold(pcm, sw, period) == 0)
    snd_pcm_sw_params(pcm, sw);
  state_->pcm = pcm;
  state_->period = period;
  state_->chunk.resize(period);
}

AlsaTone::~AlsaTone() {
  if (state_->pcm) {
    snd_pcm_drop(state_->pcm);
    snd_pcm_close(state_->pcm);
  }
  snd_lib_error_set_handler(nullptr);
}

bool AlsaTone::HasSound() const { return state_->pcm != nullptr; }

void AlsaTone::Play(int hertz, int milliseconds) {
  if (milliseconds <= 0) return;
  const std::int64_t end = clock_.MonotonicNanos() + std::int64_t{milliseconds} * 1'000'000;
  snd_pcm_t* pcm = state_->pcm;
  if (pcm && hertz > 0 && snd_pcm_prepare(pcm) == 0) {
    const long total = static_cast<long>(std::int64_t{kSampleRate} * milliseconds / 1000);
    const long fade = std::max(1L, static_cast<long>(kFadeSeconds * kSampleRate));
    const double step = 2 * std::numbers::pi * hertz / kSampleRate;  // radians per frame
    long written = 0;
    while (written < total) {
      std::int64_t now = clock_.MonotonicNanos();
      if (now >= end) break;
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
      if (avail < 0) {
        if (snd_pcm_recover(pcm, static_cast<int>(avail), 1) < 0) break;
        continue;
      }
      if (avail == 0) {
        // Wait for room, never past the end of the tone.
        int left_ms = static_cast<int>((end - now) / 1'000'000) + 1;
        if (snd_pcm_wait(pcm, left_ms) < 0 && snd_pcm_recover(pcm, -EPIPE, 1) < 0) break;
        continue;
      }
      long n = std::min({static_cast<long>(avail), total - written, static_cast<long>(state_->chunk.size())});
      for (long i = 0; i < n; ++i) {
        long frame = written + i;
        double envelope = std::min({1.0, static_cast<double>(frame) / fade, static_cast<double>(total - frame) / fade});
        state_->chunk[i] = static_cast<std::int16_t>(std::lround(kAmplitude * envelope * std::sin(step * frame)));
      }
      snd_pcm_sframes_t done = snd_pcm_writei(pcm, state_->chunk.data(), static_cast<snd_pcm_uframes_t>(n));
      if (done < 0) {
        if (snd_pcm_recover(pcm, static_cast<int>(done), 1) < 0) break;
        continue;
      }
      written += done;
    }
  }
  clock_.WaitUntil(end);
  // What is still queued would sound past the tone's time.
  if (pcm) snd_pcm_drop(pcm);
}

}  // namespace altaz::platform
