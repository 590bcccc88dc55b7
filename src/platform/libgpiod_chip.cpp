// The GPIO chip through libgpiod 1.x (Debian 12 has 1.6): the only file that calls it.
#include "platform/libgpiod_chip.h"

#include <gpiod.h>
#include <sys/stat.h>

#include <cerrno>

namespace altaz::platform {

namespace {

class LibgpiodChip : public GpioChip {
 public:
  ~LibgpiodChip() override {
    // The lines belong to the chip, so they are released before it is closed; after a failed
    // request there is nothing to release.
    if (requested_) gpiod_line_release_bulk(&bulk_);
    if (chip_) gpiod_chip_close(chip_);
  }

  bool Open(const std::string& chip) override {
    // A path to a file that is there is that file or nothing: the lookup would go on to
    // try it as a name under /dev and report that as missing. A file other than a GPIO
    // chip's device fails with ENOTTY.
    struct stat st {};
    if (chip.find('/') != std::string::npos && ::stat(chip.c_str(), &st) == 0) {
      if (!S_ISCHR(st.st_mode)) {
        errno = ENOTTY;
        return false;
      }
      chip_ = gpiod_chip_open(chip.c_str());
      if (!chip_ && errno == ENODEV) errno = ENOTTY;
      return chip_ != nullptr;
    }
    chip_ = gpiod_chip_open_lookup(chip.c_str());
    return chip_ != nullptr;
  }
  std::string Name() const override { return gpiod_chip_name(chip_); }
  std::string Label() const override { return gpiod_chip_label(chip_); }
  unsigned LineCount() const override { return gpiod_chip_num_lines(chip_); }

  std::optional<std::string> Holder(unsigned offset) override {
    gpiod_line* line = gpiod_chip_get_line(chip_, offset);
    // The update rereads the line's state from the kernel. A line that cannot be found or reread
    // gives nullopt, just as a free one does.
    if (!line || gpiod_line_update(line) != 0 || !gpiod_line_is_used(line)) return std::nullopt;
    const char* consumer = gpiod_line_consumer(line);
    return std::string(consumer ? consumer : "");
  }

  bool RequestOutputs(const GpioOffsets& offsets, const GpioValues& values, const char* consumer) override {
    gpiod_line_bulk_init(&bulk_);
    // Lines are added in the order of the offsets, so values[i] belongs to offsets[i].
    for (unsigned offset : offsets) {
      gpiod_line* line = gpiod_chip_get_line(chip_, offset);
      if (!line) return false;
      gpiod_line_bulk_add(&bulk_, line);
    }
    requested_ = gpiod_line_request_bulk_output(&bulk_, consumer, values.data()) == 0;
    return requested_;
  }

  bool Set(const GpioValues& values) override { return gpiod_line_set_value_bulk(&bulk_, values.data()) == 0; }
  bool Get(GpioValues& values) override { return gpiod_line_get_value_bulk(&bulk_, values.data()) == 0; }

 private:
  gpiod_chip* chip_ = nullptr;
  gpiod_line_bulk bulk_{};
  bool requested_ = false;
};

}  // namespace

std::unique_ptr<GpioChip> MakeLibgpiodChip() { return std::make_unique<LibgpiodChip>(); }

}  // namespace altaz::platform
