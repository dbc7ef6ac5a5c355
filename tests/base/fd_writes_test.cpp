// Whole writes and journal appends: every byte or a reported failure.
#include "base/fd_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

namespace kestrune::base {
namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FdWrites, WriteAllWritesEveryByteOrSaysWhy) {
  testing::TempFolder folder;
  const auto path = folder.path() / "out";
  const std::string big(1 << 20, 'x');
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_all(fd, big));
    EXPECT_TRUE(write_all(fd, ""));
    ::close(fd);
  }
  EXPECT_EQ(contents(path), big);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  errno = 0;
  EXPECT_FALSE(write_all(full, "line\n"));
  EXPECT_EQ(errno, ENOSPC);
  ::close(full);
}

}  // namespace
}  // namespace kestrune::base
