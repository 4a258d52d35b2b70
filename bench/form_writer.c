/* form_writer FILE COUNT
 *
 * The least a continuous print run to a file printer can cost: COUNT forms
 * of the print run's 191 bytes (29 empty lines, 40 blanks and a seven-digit
 * reference, 42 more empty lines, CR LF each), one write() a form to FILE
 * opened for appending, then fsync and close, as kirjuri's file printer
 * does them. The references are those of the bases 100000 on with their
 * 7-3-1 check digits, so the paper is kirjuri's byte for byte. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int check_digit(long base) {
  static const int weights[] = {7, 3, 1};
  int sum = 0;
  for (int i = 0; base > 0; base /= 10, ++i) sum += (int)(base % 10) * weights[i % 3];
  return (10 - sum % 10) % 10;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: form_writer FILE COUNT\n");
    return 2;
  }
  const long count = atol(argv[2]);
  const int fd = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  char form[256];
  for (long n = 0; n < count; ++n) {
    size_t at = 0;
    for (int line = 0; line < 29; ++line) form[at++] = '\r', form[at++] = '\n';
    memset(form + at, ' ', 40);
    at += 40;
    at += (size_t)sprintf(form + at, "%ld%d\r\n", 100000 + n, check_digit(100000 + n));
    for (int line = 0; line < 42; ++line) form[at++] = '\r', form[at++] = '\n';
    if (write(fd, form, at) != (ssize_t)at) {
      perror(argv[1]);
      return 1;
    }
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
