/* The floor a walk can reach: reads the Mach header and the load commands of every file named
 * on standard input (one path a line), once, and nothing else. Universal files: each slice.
 * Prints how many headers it read. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static uint32_t swapped(uint32_t v) { return __builtin_bswap32(v); }

/* Reads the header and load commands of the slice at offset; 1 when it is Mach-O. */
static int readSlice(int fd, uint64_t offset, char **buffer, size_t *capacity) {
  uint32_t header[8];
  if (pread(fd, header, sizeof header, (off_t)offset) != (ssize_t)sizeof header) return 0;
  uint32_t magic = header[0];
  int swap = magic == 0xcefaedfe || magic == 0xcffaedfe;
  if (magic != 0xfeedface && magic != 0xfeedfacf && !swap) return 0;
  int is64 = magic == 0xfeedfacf || magic == 0xcffaedfe;
  uint32_t sizeofcmds = swap ? swapped(header[5]) : header[5];
  if (sizeofcmds > *capacity) {
    *buffer = realloc(*buffer, sizeofcmds);
    *capacity = sizeofcmds;
  }
  return pread(fd, *buffer, sizeofcmds, (off_t)(offset + (is64 ? 32 : 28))) == (ssize_t)sizeofcmds;
}

int main(void) {
  char path[4096];
  char *buffer = NULL;
  size_t capacity = 0;
  unsigned long headers = 0;
  while (fgets(path, sizeof path, stdin)) {
    path[strcspn(path, "\n")] = 0;
    int fd = open(path, O_RDONLY);
    if (fd < 0) continue;
    uint32_t fat[2];
    if (pread(fd, fat, sizeof fat, 0) == (ssize_t)sizeof fat && fat[0] == 0xbebafeca) {
      uint32_t count = swapped(fat[1]);
      for (uint32_t i = 0; i < count && i < 64; ++i) {
        uint32_t arch[5];
        if (pread(fd, arch, sizeof arch, 8 + 20 * (off_t)i) != (ssize_t)sizeof arch) break;
        headers += (unsigned long)readSlice(fd, swapped(arch[2]), &buffer, &capacity);
      }
    } else {
      headers += (unsigned long)readSlice(fd, 0, &buffer, &capacity);
    }
    close(fd);
  }
  printf("%lu\n", headers);
  free(buffer);
  return 0;
}
