/* A helper for the VM test, run inside the guest beside altaz.
 *   port_tool mark DEVICE         claim the port, write the start-of-run marker bytes, release
 *   port_tool hold DEVICE         claim the port and keep it until killed
 *   port_tool hold-line CHIP N    take line N of a GPIO chip as an output and keep it
 */
#include <fcntl.h>
#include <gpiod.h>
#include <linux/ppdev.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static const unsigned char kMarker[] = {0x5A, 0xA5, 0x3C, 0xC3};

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "hold-line") == 0) {
    struct gpiod_chip* chip = gpiod_chip_open_lookup(argv[2]);
    struct gpiod_line* line = chip ? gpiod_chip_get_line(chip, (unsigned)atoi(argv[3])) : NULL;
    if (!line || gpiod_line_request_output(line, "port_tool", 0) != 0) {
      perror(argv[2]);
      return 1;
    }
    printf("@@HELD\n");
    fflush(stdout);
    for (;;) pause();
  }
  if (argc != 3) {
    fprintf(stderr, "usage: port_tool mark|hold DEVICE | port_tool hold-line CHIP N\n");
    return 2;
  }
  int fd = open(argv[2], O_RDWR);
  if (fd < 0 || ioctl(fd, PPCLAIM) != 0) {
    perror(argv[2]);
    return 1;
  }
  if (strcmp(argv[1], "hold") == 0) {
    printf("@@HELD\n");
    fflush(stdout);
    for (;;) pause();
  }
  for (size_t i = 0; i < sizeof kMarker; ++i) {
    unsigned char byte = kMarker[i];
    if (ioctl(fd, PPWDATA, &byte) != 0) {
      perror("PPWDATA");
      return 1;
    }
  }
  ioctl(fd, PPRELEASE);
  close(fd);
  return 0;
}
