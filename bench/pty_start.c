/* pty_start PROMPT COMMAND [ARGUMENT...]
 *
 * The start-up of a program as a user feels it: COMMAND runs in a fresh
 * pseudo-terminal of 80 x 25 (the environment is the caller's, TERM among
 * it), and the driver reads every byte it writes. It prints one line:
 *
 *   FIRST_US LAST_US WRITES BYTES VMHWM_KB
 *
 * the microseconds from the child's exec (the clock read just before it) to
 * the first byte and to the last byte of the first screen, the reads that
 * brought them, the bytes, and the program's peak resident size then
 * (VmHWM of /proc/PID/status). The first screen is over once PROMPT has
 * arrived and nothing more came for QUIET_MS; the program is then killed
 * (its pseudo-terminal is the driver's alone). Exits 1 when the prompt does
 * not come within LIMIT_S.
 *
 * Written in C and reading with blocking read() calls, so the driver adds
 * as little as it can to what it measures; both a program and its baseline
 * (less) are measured by it in the same run. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { QUIET_MS = 100, LIMIT_S = 10, KEEP = 1 << 20 };

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long vm_hwm_kb(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, NULL, 10);
  fclose(f);
  return kb;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: pty_start PROMPT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const char* prompt = argv[1];
  struct winsize size = {.ws_row = 25, .ws_col = 80};
  int clock_pipe[2];
  if (pipe2(clock_pipe, O_CLOEXEC) != 0) return 2;
  int master;
  const pid_t child = forkpty(&master, NULL, NULL, &size);
  if (child < 0) {
    perror("pty_start: forkpty");
    return 2;
  }
  if (child == 0) {
    const long long at = now_ns();
    if (write(clock_pipe[1], &at, sizeof at) != sizeof at) _exit(126);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  close(clock_pipe[1]);
  long long exec_at = 0;
  if (read(clock_pipe[0], &exec_at, sizeof exec_at) != sizeof exec_at) {
    fprintf(stderr, "pty_start: %s did not start\n", argv[2]);
    return 1;
  }
  static char seen[KEEP];
  size_t kept = 0;
  long long first = 0, last = 0, bytes = 0;
  int reads = 0, prompted = 0;
  const long long give_up = exec_at + LIMIT_S * 1000000000LL;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    const int n = poll(&p, 1, prompted ? QUIET_MS : 1000);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && prompted) break;
    if (now_ns() > give_up) break;
    if (n == 0) continue;
    char buffer[65536];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  /* the program ended */
    last = now_ns();
    if (!first) first = last;
    ++reads;
    bytes += got;
    if (kept + (size_t)got < KEEP) {
      memcpy(seen + kept, buffer, (size_t)got);
      kept += (size_t)got;
      seen[kept] = '\0';
    }
    if (!prompted && memmem(seen, kept, prompt, strlen(prompt))) prompted = 1;
  }
  const long hwm = vm_hwm_kb(child);
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  if (!prompted) {
    fprintf(stderr, "pty_start: no \"%s\" from %s\n", prompt, argv[2]);
    return 1;
  }
  printf("%lld %lld %d %lld %ld\n", (first - exec_at) / 1000, (last - exec_at) / 1000, reads, bytes, hwm);
  return 0;
}
