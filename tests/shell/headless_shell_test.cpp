// What a headless command process does while it starts, before its first command asks for it.
#include "shell/headless_shell.h"

#include <gtest/gtest.h>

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

// Each case runs in a process of its own, so no request has loaded the library before.
// A shell dropped at once waits for the loading rather than leaving it to meet the exit.
TEST(HeadlessShell, TheHttpLibraryIsLoadedWhileTheShellStartsNotAtTheFirstRequest) {
  ASSERT_FALSE(libcurl_mapped());
  {
    AppBuilder builder;
    builder.handler([](Call&) { return false; });
    auto shell = HeadlessShell::build(std::move(builder), ShellContext{});
    ASSERT_TRUE(shell.has_value());
  }
  EXPECT_TRUE(libcurl_mapped());
}

}  // namespace
}  // namespace kestrune::shell
