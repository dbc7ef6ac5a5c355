// The executor's frame: the name groups, the extension family, unknown names, deprecation
// warnings, and the argument getters.
#include "tools/executor.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "base/logger.h"
#include "tools/tool_entry.h"
#include "tools/tool_arguments.h"
#include "tools/tool_results.h"

namespace kestrune::commands::agent::tools {
namespace {

TEST(ToolExecutor, AnswersUnknownNamesAndUnregisteredBranchesAlike) {
  ToolExecutor executor;
  ExecutorContext context;
  static constexpr ToolEntry kTaskGet[] = {
      {.name = "task_get", .run = bind<[](const nlohmann::json&) { return std::string("task"); }>}};
  EXPECT_TRUE(executor.add_tools(kTaskGet));
  EXPECT_FALSE(executor.add_tools(kTaskGet));
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"task_get", "task"},
      {"", "Unknown tool: "},
      {"ext", "Unknown tool: ext"},
      {"ext_", "Unknown tool: ext_"},  // no extension family added yet
      {"read_file", "Unknown tool: read_file"},
      {"Task_get", "Unknown tool: Task_get"},
      {"task_get ", "Unknown tool: task_get "},
      {"task_getx", "Unknown tool: task_getx"},
      {"graph_unknown", "Unknown tool: graph_unknown"},
  };
  for (const auto& [name, answer] : cases) EXPECT_EQ(executor.execute(name, nlohmann::json::object(), context), answer);
  static constexpr ToolEntry kExtensions[] = {
      {.name = "ext_",
       .run = bind<[](std::string_view name, const nlohmann::json&, const ExecutorContext&) {
         return "extension " + std::string(name);
       }>,
       .family = true},
  };
  EXPECT_TRUE(executor.add_tools(kExtensions));
  EXPECT_FALSE(executor.add_tools(kExtensions));
  EXPECT_EQ(executor.execute("ext_", nlohmann::json::object(), context), "extension ext_");
  EXPECT_EQ(executor.execute("ext_w_now", nlohmann::json::object(), context), "extension ext_w_now");
}

TEST(ToolExecutor, DeprecatedNamesWarnOncePerCall) {
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  auto logger = base::logger_for("kestrune_lib::commands::agent");
  logger->sinks().push_back(sink);
  static constexpr ToolEntry kPreviewEdit[] = {
      {.name = "preview_edit", .run = bind<[](const nlohmann::json&) { return std::string("diff"); }>}};
  ToolExecutor executor;
  executor.add_tools(kPreviewEdit);
  EXPECT_EQ(executor.execute("preview_edit", nlohmann::json::object(), ExecutorContext{}), "diff");
  logger->flush();
  logger->sinks().pop_back();
  const std::string text = log.str();
  const std::string warning = "Deprecated tool 'preview_edit' called — use edit_file(dry_run=true) instead";
  ASSERT_NE(text.find(warning), std::string::npos) << text;
  EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
}

TEST(ToolArguments, IllTypedValuesTakeTheDefaults) {
  const auto arguments = nlohmann::json::parse(R"({
    "text": "a", "empty": "", "number_text": "3", "three": 3, "three_float": 3.0, "minus": -1,
    "fraction": 2.5, "yes": true, "list": ["a", 1, "b", null], "not_list": "a", "alias": "from alias"})");
  EXPECT_EQ(args::text(arguments, "text"), "a");
  EXPECT_EQ(args::text(arguments, "empty", "d"), "");
  EXPECT_EQ(args::text(arguments, "three", "d"), "d");
  EXPECT_EQ(args::text(arguments, "missing", "d"), "d");
  EXPECT_EQ(args::optional_text(arguments, "three"), std::nullopt);
  EXPECT_EQ(args::text_or_alias(arguments, "missing", "alias"), "from alias");
  EXPECT_EQ(args::text_or_alias(arguments, "text", "alias"), "a");
  EXPECT_EQ(args::count(arguments, "three", 9), 3u);
  for (auto key : {"three_float", "minus", "number_text", "fraction", "missing"})
    EXPECT_EQ(args::count(arguments, key, 9), 9u) << key;
  EXPECT_EQ(args::number(arguments, "three", 0), 3.0);
  EXPECT_EQ(args::number(arguments, "fraction", 0), 2.5);
  EXPECT_EQ(args::number(arguments, "number_text", 7), 7.0);
  EXPECT_TRUE(args::flag(arguments, "yes", false));
  EXPECT_FALSE(args::flag(arguments, "three", false));
  EXPECT_EQ(args::text_list(arguments, "list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(args::text_list(arguments, "not_list").empty());
  // Arguments that are not an object read as empty.
  for (const auto& odd : {nlohmann::json::array({1, 2}), nlohmann::json(5), nlohmann::json()}) {
    EXPECT_EQ(args::text(odd, "text", "d"), "d");
    EXPECT_EQ(args::count(odd, "three", 9), 9u);
    EXPECT_TRUE(args::text_list(odd, "list").empty());
  }
}

TEST(ToolResults, FollowTheConventions) {
  EXPECT_EQ(argument_required("conversation_id"), "Error: conversation_id is required");
  EXPECT_EQ(failure_text("Error reading file: ", "No such file"), "Error reading file: No such file");
  EXPECT_EQ(text_or_error(std::string("ok")), "ok");
  EXPECT_EQ(text_or_error(std::unexpected(std::string("gone"))), "Error: gone");
  EXPECT_EQ(text_or_na(std::unexpected(std::string("gone"))), "N/A");
  EXPECT_EQ(cut_output("short", 10), "short");
  EXPECT_EQ(cut_output("abcdef", 3), "abc...\n[truncated — 6 total bytes]");
  EXPECT_EQ(cut_output("a\xC3\xA9z", 2), "a...\n[truncated — 4 total bytes]");  // not inside "é"
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
