// Every branch of this build registers once, and a call reaches it by its exact name.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/agent/executor_tools/agent_tool_table.h"
#include "commands/batch/batch_tool_table.h"
#include "commands/collections/collections_tool_table.h"
#include "commands/media/media_tool_table.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

TEST(ExecutorToolRegistration, RegistersOnceAndDispatches) {
  tools::ToolExecutor executor;
  // The areas' tools are table entries, each added once.
  ASSERT_TRUE(executor.add_tools(kFileTools));
  EXPECT_FALSE(executor.add_tools(kFileTools));
  ASSERT_TRUE(executor.add_tools(kBuildTools));
  ASSERT_TRUE(executor.add_tools(collections::kAgentTools));
  ASSERT_TRUE(executor.add_tools(batch::kAgentTools));
  ASSERT_TRUE(executor.add_tools(media::kAgentTools));
  testing::TempFolder folder;
  tools::ExecutorContext context;
  context.sandbox_path = std::filesystem::canonical(folder.path()).string();
  EXPECT_EQ(executor.execute("write_file", {{"path", "a.txt"}, {"content", "hi"}}, context),
            "Wrote 2 bytes to " + context.sandbox_path + "/a.txt");
  EXPECT_EQ(executor.execute("render_visualization", nlohmann::json::array(), context),
            "Visualization rendered: Chart (line chart)");
  EXPECT_EQ(executor.execute("Read_file", {}, context), "Unknown tool: Read_file");
  EXPECT_EQ(executor.execute("edit_image", {}, context), "Error: image_path and prompt are required for edit_image");
  EXPECT_EQ(executor.execute("cancel_batch_job", {}, context), "Error: batch_id is required");
  EXPECT_EQ(executor.execute("delete_collection", {}, context), "Error: collection_id is required");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
