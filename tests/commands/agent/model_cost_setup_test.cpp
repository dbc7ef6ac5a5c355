// Set-up installs the model price lookup, so usage records are priced with real rates.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "commands/usage/price_lookup.h"
#include "app/setup.h"
#include "shell/headless_shell.h"

namespace kestrune::commands::usage {
namespace {

TEST(PriceLookupAtSetup, UsageRecordsArePricedOnceSetUpHasRun) {
  UsageRecord record = UsageRecord::create();
  record.model = "claude-sonnet-4-6";
  record.input_tokens = 2'000'000;
  record.cached_tokens = 1'000'000;
  record.output_tokens = 1'000'000;
  record.reasoning_tokens = 500'000;
  EXPECT_EQ(priced(record).total_cost, 0.0);  // nothing installed yet

  const auto data_home = std::filesystem::temp_directory_path() / ("kestrune-price-setup-" + std::to_string(::getpid()));
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  shell::AppBuilder builder;
  builder.on_setup(app::setup);
  auto shell = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  ASSERT_TRUE(shell) << shell.error();

  // 3 $/M input with 1M of it cached at 0.3; 15 $/M output and reasoning.
  const UsageRecord costed = priced(record);
  EXPECT_DOUBLE_EQ(costed.input_cost, 2 * 3.0 - (3.0 - 0.3));
  EXPECT_DOUBLE_EQ(costed.output_cost, 15.0 + 0.5 * 15.0);
  EXPECT_DOUBLE_EQ(costed.total_cost, costed.input_cost + costed.output_cost);

  shell->reset();
  std::filesystem::remove_all(data_home);
}

}  // namespace
}  // namespace kestrune::commands::usage
