// The printer ports through the Linux ppdev driver: each LPT port is claimed for the
// program alone, and its registers are reached with the ppdev ioctls.
#include "platform/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace altaz::platform {

namespace {

constexpr const char* kDeviceDirectory = "/dev";
constexpr std::uint8_t kFloatingBus = 0xFF;  // what a read of no port gives

// What the user can do about a port that exists but would not open or be claimed.
// ppdev refuses the exclusive claim with ENXIO when another device is registered on the
// port, which is what the printer driver lp or another program using the port does.
std::string Advice(int error, bool claiming) {
  constexpr const char* kHeld =
      "another program or driver holds it, usually the printer driver lp: unload it with sudo modprobe -r lp, or end "
      "the other program";
  switch (error) {
    case EACCES:
    case EPERM:
      return "join the lp group (sudo usermod -aG lp $USER), then log out and in again";
    case EBUSY:
      return kHeld;
    case ENXIO:
      if (claiming) return kHeld;
      [[fallthrough]];
    case ENOTTY:
    case EINVAL:
    case ENODEV:
      return "it is not a parallel port the ppdev driver answers for: load the drivers with "
             "sudo modprobe parport_pc ppdev";
    default:
      return "check the port and its drivers (parport_pc, ppdev)";
  }
}

}  // namespace

PpdevPortBus::PpdevPortBus() : PpdevPortBus(kDeviceDirectory) {}

PpdevPortBus::PpdevPortBus(const std::string& device_directory) {
  int present = 0;
  for (int lpt = 1; lpt <= 3; ++lpt) {
    const std::string path = device_directory + "/parport" + std::to_string(lpt - 1);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) continue;  // no such port
    ++present;

    const char* failed = "opened";
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
      int forward = 0;
      if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        error = errno;
        failed = "claimed";
      } else if (ioctl(fd, PPDATADIR, &forward) != 0) {
        error = errno;
        failed = "set to output";
        ioctl(fd, PPRELEASE);
      }
    }
    if (error == 0) {
      fds_[lpt] = fd;
      continue;
    }
    if (fd >= 0) close(fd);
    if (error == ENOENT) continue;  // gone between the look and the open
    problems_.push_back("LPT" + std::to_string(lpt) + " (" + path + ") could not be " + failed + ": " +
                        std::strerror(error) + "; " + Advice(error, fd >= 0) + ".");
  }
  if (present == 0)
    problems_.push_back("no printer port exists: looked for " + device_directory + "/parport0, " + device_directory +
                        "/parport1 and " + device_directory + "/parport2 (LPT1..LPT3); " + Advice(ENODEV, false) + ".");
}

PpdevPortBus::~PpdevPortBus() {
  for (int& fd : fds_) {
    if (fd < 0) continue;
    ioctl(fd, PPRELEASE);
    close(fd);
    fd = -1;
  }
}

namespace {
int FdOf(const std::array<int, 4>& fds, int address) {
  int lpt = LptNumberOf(address);
  return lpt == 0 ? -1 : fds[lpt];
}
}  // namespace

void PpdevPortBus::WriteData(int address, std::uint8_t value) {
  int fd = FdOf(fds_, address);
  if (fd < 0) return;
  unsigned char byte = value;
  ioctl(fd, PPWDATA, &byte);
}

std::uint8_t PpdevPortBus::ReadData(int address) {
  int fd = FdOf(fds_, address);
  unsigned char byte = kFloatingBus;
  if (fd < 0 || ioctl(fd, PPRDATA, &byte) != 0) return kFloatingBus;
  return byte;
}

std::uint8_t PpdevPortBus::ReadControl(int address) {
  int fd = FdOf(fds_, address);
  unsigned char byte = kFloatingBus;
  if (fd < 0 || ioctl(fd, PPRCONTROL, &byte) != 0) return kFloatingBus;
  return byte;
}

void PpdevPortBus::WriteControl(int address, std::uint8_t value) {
  int fd = FdOf(fds_, address);
  if (fd < 0) return;
  unsigned char byte = value;
  ioctl(fd, PPWCONTROL, &byte);
}

}  // namespace altaz::platform
