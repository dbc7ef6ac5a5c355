// take_screenshot and render_visualization: their events on a headless shell.
#include "commands/agent/executor_tools/output_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "shell/headless_shell.h"
#include "support/server_thread.h"
#include "support/temp_folder.h"
#include "providers/provider_settings.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

std::unique_ptr<shell::HeadlessShell> make_shell() {
  return std::move(*shell::HeadlessShell::build(shell::AppBuilder{}, shell::ShellContext{}));
}

TEST(ExecutorOutputTools, VisualizationEventCopiesItsArguments) {
  auto shell = make_shell();
  tools::ExecutorContext context;
  context.app = shell->app_ptr();
  context.tool_call_id = "call-7";
  EXPECT_EQ(render_visualization_tool({{"data", {{{"x", 1}}}}, {"y_keys", {"y"}}, {"title", 5}}, context),
            "Visualization rendered: Chart (line chart)");
  auto event = shell->wait_for_event(kVisualizationEvent, std::chrono::seconds(5));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->payload_json, R"({"vizType":"line","title":"Chart","data":[{"x":1}],"xKey":null,"yKeys":["y"],)"
                                 R"("colors":null,"callId":"call-7"})");
  EXPECT_EQ(render_visualization_tool({{"type", "bar"}, {"title", "Sales"}}, tools::ExecutorContext{}),
            "Visualization rendered: Sales (bar chart)");
}

TEST(ExecutorOutputTools, ScreenshotOfALoopbackPage) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body style='background:#36a'>page</body></html>", "text/html");
  });
  testing::ServerThread thread(server);
  testing::TempFolder project;
  auto shell = make_shell();
  tools::ExecutorContext context;
  context.app = shell->app_ptr();
  context.sandbox_path = project.str();
  context.tool_call_id = "call-1";
  const std::string url = "http://127.0.0.1:" + std::to_string(thread.port()) + "/";
  // A loopback page is refused unless the user allowed local addresses.
  auto settings = providers::provider_settings();
  const auto kept = settings;
  settings.allow_local_addresses = false;
  providers::set_provider_settings(settings);
  EXPECT_THAT(take_screenshot_tool({{"url", url}, {"delay_ms", 0}}, context),
              ::testing::HasSubstr("local and private addresses may not be opened"));
  // So is the same address inside an IPv6 one.
  const std::string port = std::to_string(thread.port());
  for (const std::string host : {"[::127.0.0.1]", "[::ffff:0:127.0.0.1]", "[64:ff9b::7f00:1]", "[2002:7f00:1::]"})
    EXPECT_THAT(take_screenshot_tool({{"url", "http://" + host + ":" + port + "/"}, {"delay_ms", 0}}, context),
                ::testing::HasSubstr("local and private addresses may not be opened"))
        << host;
  settings.allow_local_addresses = true;
  providers::set_provider_settings(settings);
  EXPECT_EQ(take_screenshot_tool({{"url", url}, {"delay_ms", 0}}, context), "Screenshot captured successfully.");
  providers::set_provider_settings(kept);
  auto event = shell->wait_for_event("agent-media-generated", std::chrono::seconds(5));
  ASSERT_TRUE(event);
  const auto payload = nlohmann::json::parse(event->payload_json);
  EXPECT_EQ(payload["toolCallId"], "call-1");
  EXPECT_EQ(payload["mediaType"], "image");
  EXPECT_TRUE(payload["base64Data"].get<std::string>().starts_with("iVBORw0KGgo"));
  EXPECT_EQ(payload["format"], "png");
  EXPECT_EQ(payload["prompt"], url);
  EXPECT_TRUE(payload["revisedPrompt"].is_null());
  EXPECT_EQ(take_screenshot_tool({{"url", "file:///etc/passwd"}}, context),
            "Screenshot failed: Blocked: Blocked URL scheme — file:///etc/passwd");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
