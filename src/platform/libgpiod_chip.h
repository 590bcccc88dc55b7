// The GPIO chip of the system's GPIO library, libgpiod.
#pragma once
#include <memory>

#include "platform/gpio_port.h"

namespace altaz::platform {

std::unique_ptr<GpioChip> MakeLibgpiodChip();

}  // namespace altaz::platform
