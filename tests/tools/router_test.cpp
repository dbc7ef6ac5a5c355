// The router's table against a recording executor: which names are refused, forwarded under which
// name, passed through, sent to a dedicated handler, or not handled.
#include "tools/router.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "app/tool_table.h"
#include "base/logger.h"

namespace kestrune::commands::agent::tools {
namespace {

struct Recorded {
  std::string name;
  nlohmann::json arguments;
  std::string sandbox_path;
};

struct RecordingExecutor;
RecordingExecutor* recording_now = nullptr;
std::string record_family_call(std::string_view name, const nlohmann::json& arguments, const ExecutorContext& context);

// The families' tools are entries of a tool table; their bodies record on the executor built last.
constexpr ToolEntry kFamilyTools[] = {
    {.name = "graph_search", .run = bind<&record_family_call>},
    {.name = "graph_stats", .run = bind<&record_family_call>},
    {.name = "trading_get_account", .run = bind<&record_family_call>},
    {.name = "ext_", .run = bind<&record_family_call>, .family = true},
};

// An executor whose every branch records the call and answers "ran {name}".
struct RecordingExecutor {
  RecordingExecutor() {
    recording_now = this;
    for (const auto& route : exact_routes())
      if (route.kind == HandlerKind::forwarding) add(route.forwards_as);
    executor.add_tools(kFamilyTools);
  }
  void add(std::string_view name) {
    table_tools.push_back({ToolEntry{.name = name, .run = bind<&record_family_call>}});
    executor.add_tools(table_tools.back());
  }
  std::deque<std::array<ToolEntry, 1>> table_tools;
  ToolExecutor executor;
  std::vector<Recorded> calls;
};

std::string record_family_call(std::string_view name, const nlohmann::json& arguments, const ExecutorContext& context) {
  recording_now->calls.push_back({std::string(name), arguments, context.sandbox_path});
  return "ran " + std::string(name);
}

ToolCallContext context() {
  ToolCallContext c;
  c.sandbox_path = "/work/project";
  c.image_model = "xai";
  c.video_model = "sora";
  return c;
}

TEST(ToolRouter, TableHasItsCounts) {
  app::install_tool_table();
  std::size_t forwarding = 0, dedicated = 0, aliases = 0;
  for (const auto& route : exact_routes()) {
    forwarding += route.kind == HandlerKind::forwarding;
    dedicated += route.kind == HandlerKind::dedicated;
    aliases += route.kind == HandlerKind::forwarding && route.forwards_as != route.name;
  }
  EXPECT_EQ(exact_routes().size(), 65u);
  EXPECT_EQ(forwarding, 51u);
  EXPECT_EQ(dedicated, 14u);
  EXPECT_EQ(aliases, 4u);
  EXPECT_EQ(refused_routes().size(), 3u);
  EXPECT_EQ(family_routes().size(), 5u);
  // Forwarded names are names the executor accepts.
  for (const auto& route : exact_routes())
    if (route.kind == HandlerKind::forwarding) {
      EXPECT_TRUE(is_first_group_name(route.forwards_as)) << route.name;
    }
}

TEST(ToolRouter, TheOldEditNameWarnsBeforeItRunsAsEditFile) {
  RecordingExecutor recording;
  ToolRouter router(recording.executor);
  std::ostringstream log;
  auto logger = base::logger_for("kestrune_lib::commands::agent");
  logger->sinks().push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  EXPECT_EQ(router.dispatch("search_and_replace_in_file", nlohmann::json::object(), context()), "ran edit_file");
  EXPECT_EQ(router.dispatch("edit_file", nlohmann::json::object(), context()), "ran edit_file");
  logger->flush();
  logger->sinks().pop_back();
  const std::string warning = "Deprecated tool 'search_and_replace_in_file' called — use edit_file instead";
  const auto at = log.str().find(warning);
  ASSERT_NE(at, std::string::npos) << log.str();
  EXPECT_EQ(log.str().find(warning, at + 1), std::string::npos);
}

TEST(ToolRouter, RoutesByNameAlone) {
  RecordingExecutor recording;
  ToolRouter router(recording.executor);
  struct Case {
    std::string_view called;
    std::optional<std::string> answer;  // none: not handled
  };
  const Case cases[] = {
      {"read_file", "ran read_file"},
      {"read_full_file", "ran read_file"},
      {"search_and_replace_in_file", "ran edit_file"},
      {"save_knowledge", "ran save_memory_fact"},
      {"search_knowledge", "ran search_memories"},
      {"task_get", "ran task_get"},
      {"write_plan_file", "ran write_plan_file"},
      {"graph_search", "ran graph_search"},
      // Passed through under its own name, which the executor has no tool of: not handled, so the
      // caller's step for an unknown name answers it.
      {"graph_", std::nullopt},
      {"trading_made_up", std::nullopt},
      {"ext_", "ran ext_"},
      {"ext_weather_now", "ran ext_weather_now"},
      {"spawn_sub_agent", "Error: spawn_sub_agent must be handled by the agent loop, not execute_tool."},
      {"request_pseudo", "Error: request_pseudo must be handled by the agent loop, not execute_tool."},
      {"start_research", "Error: start_research must be handled by the agent loop, not execute_tool."},
      // Dedicated handlers whose families are not registered: not handled.
      {"generate_image", std::nullopt},
      {"rag_retrieve", std::nullopt},
      {"google_search", std::nullopt},
      {"browser_get_text", std::nullopt},
      {"cf_deploy_site", std::nullopt},
      // Outside the table.
      {"graph", std::nullopt},
      {"ext", std::nullopt},
      {"READ_FILE", std::nullopt},
      {"read_file ", std::nullopt},
      {"task_getter", std::nullopt},
      {"cloud_sync_file", std::nullopt},
      {"computer_use", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(router.dispatch(c.called, nlohmann::json::object(), context()), c.answer) << c.called;
  EXPECT_EQ(std::string(refused_routes()[0].forwards_as).size(), 75u);
  EXPECT_EQ(std::string(refused_routes()[1].forwards_as).size(), 74u);
  EXPECT_EQ(std::string(refused_routes()[2].forwards_as).size(), 74u);
}

TEST(ToolRouter, AliasesMakeTheSameExecutorCall) {
  const std::pair<std::string_view, std::string_view> pairs[] = {{"read_full_file", "read_file"},
                                                                 {"save_knowledge", "save_memory_fact"},
                                                                 {"search_knowledge", "search_memories"},
                                                                 {"search_and_replace_in_file", "edit_file"}};
  const nlohmann::json arguments = {{"path", "src/a.rs"}, {"full", true}};
  for (const auto& [alias, canonical] : pairs) {
    RecordingExecutor recording;
    ToolRouter router(recording.executor);
    router.dispatch(alias, arguments, context());
    router.dispatch(canonical, arguments, context());
    ASSERT_EQ(recording.calls.size(), 2u);
    EXPECT_EQ(recording.calls[0].name, canonical);
    EXPECT_EQ(recording.calls[0].name, recording.calls[1].name);
    EXPECT_EQ(recording.calls[0].arguments, arguments);
    EXPECT_EQ(recording.calls[0].arguments, recording.calls[1].arguments);
    EXPECT_EQ(recording.calls[0].sandbox_path, "/work/project");
  }
}

TEST(ToolRouter, RefusalsRunNothing) {
  RecordingExecutor recording;
  ToolRouter router(recording.executor);
  for (const auto& route : refused_routes()) router.dispatch(route.name, nlohmann::json::object(), context());
  EXPECT_TRUE(recording.calls.empty());
}

std::vector<std::string> routed_seen;
std::string record_routed(std::string_view name, const nlohmann::json& arguments, const ToolCallContext& c) {
  routed_seen.push_back(std::string(name) + " " + arguments.dump() + " " + c.image_model.value_or("-"));
  return "done";
}

TEST(ToolRouter, RoutedBodiesGetTheNameArgumentsAndModels) {
  RecordingExecutor recording;
  ToolRouter router(recording.executor);
  routed_seen.clear();
  static constexpr ToolEntry kRouted[] = {
      {.name = "browser_", .routed = bind_routed<&record_routed>, .family = true},
      {.name = "generate_image", .routed = bind_routed<&record_routed>},
  };
  EXPECT_TRUE(router.add_tools(kRouted));
  EXPECT_FALSE(router.add_tools(std::span(kRouted).subspan(1)));  // taken
  EXPECT_EQ(router.dispatch("browser_get_text", {{"selector", "h1"}}, context()), "done");
  EXPECT_EQ(router.dispatch("generate_image", nlohmann::json::object(), context()), "done");
  // A dedicated name no entry answers is not handled.
  EXPECT_EQ(router.dispatch("generate_video", nlohmann::json::object(), context()), std::nullopt);
  EXPECT_EQ(routed_seen, (std::vector<std::string>{R"(browser_get_text {"selector":"h1"} xai)", "generate_image {} xai"}));
  EXPECT_TRUE(recording.calls.empty());
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
