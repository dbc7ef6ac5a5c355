// Whole writes and journal appends: every byte or a reported failure.
#include "base/fd_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

TEST(FdWrites, AppendLineAddsWholeLinesAndNamesTheFailedStep) {
  testing::TempFolder folder;
  const auto journal = folder.path() / "journal.jsonl";
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(append_line(journal, "{\"a\":1}\n", 0666));
  ASSERT_TRUE(append_line(journal, std::string(200000, 'b') + "\n", 0600));
  ::umask(mask);
  EXPECT_EQ(contents(journal), "{\"a\":1}\n" + std::string(200000, 'b') + "\n");
  struct stat info {};
  ASSERT_EQ(::stat(journal.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);  // the mode of the call that created it

  struct Case {
    std::filesystem::path path;
    AppendFailure::Step step;
    int error;
  };
  const Case cases[] = {
      {folder.path() / "missing" / "journal.jsonl", AppendFailure::Step::open, ENOENT},
      {folder.path(), AppendFailure::Step::open, EISDIR},
      {"/dev/full", AppendFailure::Step::write, ENOSPC},
  };
  for (const auto& c : cases) {
    auto appended = append_line(c.path, "line\n", 0600);
    ASSERT_FALSE(appended) << c.path;
    EXPECT_EQ(appended.error().step, c.step) << c.path;
    EXPECT_EQ(appended.error().error, c.error) << c.path;
  }
}

}  // namespace
}  // namespace kestrune::base
