#pragma once
// The OS's text for an error, in the two forms the messages use.

#include <string>
#include <system_error>

namespace kestrune::base {

// The text alone, e.g. "No such file or directory".
std::string os_error_text(int error);
std::string os_error_text(const std::error_code& error);

// The text and its number, e.g. "No such file or directory (os error 2)".
std::string os_error_numbered(int error);
std::string os_error_numbered(const std::error_code& error);

}  // namespace kestrune::base
