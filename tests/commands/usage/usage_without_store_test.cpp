#include <gtest/gtest.h>

#include "commands/usage/usage_store.h"

namespace kestrune::commands::usage {
namespace {

// Before start-up has opened the store, the writers drop what they are given without a trace.
TEST(UsageWithoutStore, WritersDoNothing) {
  ASSERT_FALSE(db::global_db());
  record_usage_event("", UsageRecord::create());
  record_tool_telemetry("s", "t", 1, 2, true);
  EXPECT_FALSE(db::global_db());
}

}  // namespace
}  // namespace kestrune::commands::usage
