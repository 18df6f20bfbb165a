/* twolines: a tool of the development image that prints a line, waits a
 * second and prints another, with plain printf. C's stdio buffers its
 * standard output as it buffers any program's: line by line on a terminal,
 * in blocks through a pipe, where both lines then come only at its exit. */
#include <stdio.h>
#include <unistd.h>

int main(void) {
  printf("first line\n");
  sleep(1);
  printf("second line\n");
  return 0;
}
