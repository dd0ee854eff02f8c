// The operating system's description of an error number in the form the page relies on:
// "No such file or directory (os error 2)".
#pragma once

#include <cerrno>
#include <string>

#include "base/result.h"

namespace vellix::files {

std::string os_error_text(int error_number);

// The current errno as a Failure.
inline Failure os_failure(int error_number = errno) { return Failure{os_error_text(error_number)}; }

// Named pipes, sockets and devices are neither read nor written as documents: they could block,
// act on being opened, or take only part of a text.
inline Failure not_a_regular_file() { return os_failure(ENOTSUP); }

}  // namespace vellix::files
