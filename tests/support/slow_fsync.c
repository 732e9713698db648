/* Loaded into the program by tests (LD_PRELOAD): every fsync first leaves the file
   "fsync-started" in the working folder, then waits half a second before it syncs, so that a
   test can send a signal while a file is being written. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

int fsync(int fd) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  int mark = open("fsync-started", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (mark >= 0) close(mark);
  struct timespec left = {0, 500000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return real ? real(fd) : 0;
}
