/*
 * Builds the text from the platform's description, then the number in parentheses.
 */
#include "files/os_error.h"

#include "platform/platform.h"

namespace vellix::files {

std::string os_error_text(int error_number) {
  return platform::error_description(error_number) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace vellix::files
