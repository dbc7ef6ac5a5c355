#include "lib/reply_records.h"

#include <gtest/gtest.h>

namespace kestrune::lib {
namespace {

TEST(ReplyRecords, EncodeWithCamelCaseKeysInDeclaredOrder) {
  EXPECT_EQ(records::to_text(RenderVideoResult{"gallery-17"}), R"({"galleryId":"gallery-17"})");
  EXPECT_EQ(records::to_text(SystemSnapshotResult{"## A\n| x |", 18446744073709551615ull}),
            R"({"markdown":"## A\n| x |","toolCount":18446744073709551615})");

  auto decoded = records::from_text<SystemSnapshotResult>(R"({"toolCount":2,"markdown":"m"})");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->markdown, "m");
  EXPECT_EQ(decoded->tool_count, 2u);
  EXPECT_FALSE(records::from_text<SystemSnapshotResult>(R"({"markdown":"m","toolCount":-1})"));
  EXPECT_FALSE(records::from_text<RenderVideoResult>(R"({"gallery_id":"g"})"));
}

}  // namespace
}  // namespace kestrune::lib
