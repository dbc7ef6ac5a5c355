// The two forms of the OS's error text the messages are built from.
#include "base/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kestrune::base {
namespace {

TEST(OsErrors, TextAloneOrWithItsNumber) {
  struct Case {
    int error;
    std::string text;
  };
  const Case cases[] = {{ENOENT, "No such file or directory"}, {EACCES, "Permission denied"}, {EISDIR, "Is a directory"}};
  for (const auto& c : cases) {
    const std::string number = " (os error " + std::to_string(c.error) + ")";
    EXPECT_EQ(os_error_text(c.error), c.text);
    EXPECT_EQ(os_error_text(c.error), std::strerror(c.error));
    EXPECT_EQ(os_error_text(std::error_code(c.error, std::generic_category())), c.text);
    EXPECT_EQ(os_error_text(std::error_code(c.error, std::system_category())), c.text);
    EXPECT_EQ(os_error_numbered(c.error), c.text + number);
    EXPECT_EQ(os_error_numbered(std::error_code(c.error, std::system_category())), c.text + number);
  }
}

}  // namespace
}  // namespace kestrune::base
