#include "base/os_errors.h"

namespace kestrune::base {

std::string os_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string os_error_text(const std::error_code& error) { return error.message(); }

std::string os_error_numbered(int error) { return os_error_text(error) + " (os error " + std::to_string(error) + ")"; }

std::string os_error_numbered(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace kestrune::base
