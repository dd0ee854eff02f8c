// Included first in every file the portability check compiles. libstdc++ on GNU/Linux is
// configured for glibc's extensions (futexes through syscall, the pthread_*_clock* calls), which
// the strict POSIX flags hide from its own headers; these switches send it down the portable paths
// it takes on systems without them. The check's own code gains nothing from them.
#pragma once

#if __has_include(<bits/c++config.h>)
#include <bits/c++config.h>
#undef _GLIBCXX_HAVE_LINUX_FUTEX
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
#endif
