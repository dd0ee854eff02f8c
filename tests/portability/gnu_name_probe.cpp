// Compiled by the portability tests with the strict POSIX flags: each PROBE_ macro adds a call to
// a function glibc declares only for GNU or Linux programs.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

int probe(const char* text, std::size_t size) {
  int result = static_cast<int>(size);
#ifdef PROBE_memrchr
  result += memrchr(text, '\n', size) != nullptr;
#endif
#ifdef PROBE_renameat2
  result += renameat2(AT_FDCWD, text, AT_FDCWD, text, 1);
#endif
#ifdef PROBE_memmem
  result += memmem(text, size, "\n", 1) != nullptr;
#endif
  return result + (text != nullptr);
}
