/*
 * Implements the helpers that the plugin tests share: temporary folders, a headless shell around
 * given plugins, reply readers and a program runner. The reply readers record a test failure when
 * a call went the other way than expected, but still return a value, so the test goes on.
 */
#include "plugin_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "config/shell_context.h"

namespace kestrune::testing {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer and not a literal.
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-test-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  // The overload with an error code does not throw when removal fails, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<shell::HeadlessShell> plugin_shell(std::vector<std::shared_ptr<shell::Plugin>> plugins,
                                                   bool with_authority) {
  shell::AppBuilder builder;
  for (auto& plugin : plugins) builder.plugin(std::move(plugin));
  shell::ShellContext context = config::generate_context();
  if (!with_authority) context.authority.reset();
  auto shell = shell::HeadlessShell::build(std::move(builder), std::move(context));
  EXPECT_TRUE(shell) << (shell ? "" : shell.error());
  // A failed build is recorded above and gives null, so a caller that goes on must check the
  // pointer.
  return shell ? std::move(*shell) : nullptr;
}

nlohmann::json value_of(const shell::Reply& reply) {
  EXPECT_TRUE(reply.ok) << reply.json;
  // With exceptions off, invalid JSON gives a discarded value, which then fails the caller's
  // comparison.
  return nlohmann::json::parse(reply.json, nullptr, false);
}

std::string error_of(const shell::Reply& reply) {
  EXPECT_FALSE(reply.ok) << reply.json;
  auto parsed = nlohmann::json::parse(reply.json, nullptr, false);
  // An error that is no JSON string comes back as raw text, so a mismatch shows what was really
  // sent.
  return parsed.is_string() ? parsed.get<std::string>() : reply.json;
}

std::string run_program(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  // The output is read to its end before pclose, so a talkative program does not block on a full
  // pipe.
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  // This is a wait status, not the bare exit code: a program that exits with 1 gives 256 here on
  // Linux.
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

}  // namespace kestrune::testing
