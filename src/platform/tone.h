// The speaker: a sine tone of a given pitch that blocks for its whole length.
#pragma once

namespace altaz::platform {

class Tone {
 public:
  virtual ~Tone() = default;
  // Sounds the tone for the given time and returns when it is over. Without a sound
  // device it still takes the whole time, silently.
  virtual void Play(int hertz, int milliseconds) = 0;
  // False when no sound device could be opened.
  virtual bool HasSound() const = 0;
};

}  // namespace altaz::platform
