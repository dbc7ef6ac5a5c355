#include "commands/system_snapshot/system_snapshot_result.h"

#include <gtest/gtest.h>

namespace kestrune::commands::system_snapshot {
namespace {

TEST(SystemSnapshotResult, EncodesCamelCaseKeysInDeclaredOrder) {
  EXPECT_EQ(records::to_text(SystemSnapshotResult{"## A\n| x |", 18446744073709551615ull}),
            R"({"markdown":"## A\n| x |","toolCount":18446744073709551615})");

  auto decoded = records::from_text<SystemSnapshotResult>(R"({"toolCount":2,"markdown":"m"})");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->markdown, "m");
  EXPECT_EQ(decoded->tool_count, 2u);
  EXPECT_FALSE(records::from_text<SystemSnapshotResult>(R"({"markdown":"m","toolCount":-1})"));
}

}  // namespace
}  // namespace kestrune::commands::system_snapshot
