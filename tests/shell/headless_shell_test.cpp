// What a headless command process does while it starts, before its first command asks for it.
#include "shell/headless_shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kestrune::shell {
namespace {

bool libcurl_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/libcurl.so") != std::string::npos) return true;
  }
  return false;
}

// In a fresh process of its own (whatever ran before in this one), where no request has loaded
// the library. A shell dropped at once waits for the loading rather than leaving it to meet the exit.
TEST(HeadlessShell, TheHttpLibraryIsLoadedWhileTheShellStartsNotAtTheFirstRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (libcurl_mapped()) {
          std::fputs("libcurl was mapped before the shell started\n", stderr);
          std::_Exit(1);
        }
        {
          AppBuilder builder;
          builder.handler([](Call&) { return false; });
          if (!HeadlessShell::build(std::move(builder), ShellContext{})) std::_Exit(2);
        }
        if (!libcurl_mapped()) {
          std::fputs("the shell started without loading libcurl\n", stderr);
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrune::shell
