// The real speaker: an ALSA sine tone; silent (the time still passes) where no sound
// device opens.
#pragma once
#include <memory>

#include "platform/clock.h"
#include "platform/tone.h"

namespace altaz::platform {

class AlsaTone : public Tone {
 public:
  explicit AlsaTone(Clock& clock);
  ~AlsaTone() override;
  void Play(int hertz, int milliseconds) override;
  bool HasSound() const override;

 private:
  struct State;
  Clock& clock_;
  std::unique_ptr<State> state_;
};

}  // namespace altaz::platform
