// Screenshots: Chromium on a loopback page, the screen of an Xvfb display, and every refusal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "browser/page_capture.h"
#include "commands/hooks/hook_runner.h"
#include "commands/hooks/screenshots.h"
#include "support/scoped_env.h"
#include "support/server_thread.h"
#include "support/temp_folder.h"

namespace kestrune::commands::hooks {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kPngBase64Start = "iVBORw0KGgo";

// Puts the capture programs back after a test that points them elsewhere.
struct ToolsGuard {
  CaptureTools saved = capture_tools();
  ~ToolsGuard() { set_capture_tools(saved); }
};

TEST(WebScreenshot, CapturesALoopbackPage) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body style='background:#3a6'><h1>Kestrune</h1></body></html>", "text/html");
  });
  testing::ServerThread thread(server);
  testing::TempFolder project;
  auto shot = take_web_screenshot(project.str(), "http://127.0.0.1:" + std::to_string(thread.port()) + "/", 0, true);
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_TRUE(shot->base64.starts_with(kPngBase64Start));
  EXPECT_EQ(fs::path(shot->path).parent_path(), project.path() / ".kestrune" / "screenshots");
  EXPECT_TRUE(fs::exists(shot->path));
}

TEST(WebScreenshot, RefusesAddressesThatAreNotWebPages) {
  testing::TempFolder project;
  for (std::string url : {"file:///etc/passwd", "--remote-debugging-port=9222", "ftp://example.com/x"}) {
    auto shot = take_web_screenshot(project.str(), url, std::nullopt, true);
    ASSERT_FALSE(shot);
    EXPECT_EQ(shot.error(), "Blocked: Blocked URL scheme — " + url);
  }
  auto bank = take_web_screenshot(project.str(), "https://mybank.example/", std::nullopt, true);
  EXPECT_EQ(bank.error(), "Blocked: Blocked domain (banking/auth) — https://mybank.example/");
}

TEST(WebScreenshot, LocalAddressesAreRefusedUnlessAllowedOnEveryHop) {
  int secrets = 0;
  httplib::Server server;
  server.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
    ++secrets;
    res.set_content("<html><body>secret</body></html>", "text/html");
  });
  server.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/secret"); });
  testing::ServerThread thread(server);
  const std::string base = "http://127.0.0.1:" + std::to_string(thread.port());
  testing::TempFolder project;
  const std::string local = "local and private addresses may not be opened: ";
  struct Case {
    std::string url;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {base + "/secret", "Blocked: " + local + "127.0.0.1 — " + base + "/secret"},
           {"http://[::1]:1/", "Blocked: " + local + "::1 — http://[::1]:1/"},
           {"http://169.254.169.254/latest/meta-data/", "Blocked: " + local + "169.254.169.254 — http://169.254.169.254/latest/meta-data/"},
           {"http://198.18.0.1/", "Blocked: " + local + "198.18.0.1 — http://198.18.0.1/"},
           // Spellings the browser reads as a local host.
           {"http://\\127.0.0.1/", "Blocked: " + local + "127.0.0.1 — http://\\127.0.0.1/"},
           {"http://127.0.0.1\\@example.com/", "Blocked: " + local + "127.0.0.1 — http://127.0.0.1\\@example.com/"},
           {"http://2130706433/", "Blocked: " + local + "127.0.0.1 — http://2130706433/"}}) {
    auto shot = take_web_screenshot(project.str(), c.url, std::nullopt, false);
    ASSERT_FALSE(shot) << c.url;
    EXPECT_EQ(shot.error(), c.error);
  }
  // The browser's own road checks each load too: the first page and a redirect hop alike.
  for (const std::string path : {"/secret", "/hop"}) {
    auto page = browser::capture_web_page(base + path, false, std::chrono::seconds(60));
    ASSERT_FALSE(page) << path;
    EXPECT_TRUE(page.error().refused) << path;
    EXPECT_EQ(page.error().text, local + "127.0.0.1 — " + base + path) << path;
  }
  // With local addresses allowed, only the other checks stand, the redirect followed.
  EXPECT_EQ(secrets, 0);
  auto allowed = browser::capture_web_page(base + "/hop", true, std::chrono::seconds(60));
  ASSERT_TRUE(allowed) << allowed.error().text;
  EXPECT_TRUE(allowed->starts_with(kPngBase64Start));
  EXPECT_EQ(secrets, 1);
}

TEST(WebScreenshot, ReportsAMissingBrowser) {
  testing::TempFolder tools;
  testing::TempFolder project;
  kestrune::testing::ScopedEnv env;
  env.set("PATH", tools.str());  // no browser on the search path
  auto shot = take_web_screenshot(project.str(), "https://93.184.216.34/", std::nullopt, false);
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error(), "Chrome/Chromium not found. Install Google Chrome for web screenshots.");
  EXPECT_TRUE(fs::is_directory(project.path() / ".kestrune" / "screenshots"));
}

TEST(ScreenScreenshot, ReportsAMissingProgramAndAnUnwritableFolder) {
  ToolsGuard guard;
  CaptureTools fake;
  fake.screen_program = "no-such-capture-program";
  set_capture_tools(fake);
  testing::TempFolder project;
  auto shot = take_web_screenshot(project.str(), std::nullopt, std::nullopt, false);
  ASSERT_FALSE(shot);
  EXPECT_TRUE(shot.error().starts_with("screencapture failed: ")) << shot.error();
  auto unwritable = take_web_screenshot("/proc/kestrune-none", std::nullopt, std::nullopt, false);
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("Failed to create screenshots dir: ")) << unwritable.error();
}

// A capture that leaves something unreadable where the picture should be: the read's failure
// carries the system's own words.
TEST(ScreenScreenshot, AnUnreadableCaptureGivesTheSystemsText) {
  ToolsGuard guard;
  testing::TempFolder project;
  const fs::path script = project.path() / "capture.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nmkdir \"${3#png:}\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  CaptureTools fake;
  fake.screen_program = script.string();
  set_capture_tools(fake);
  auto shot = take_web_screenshot(project.str(), std::nullopt, std::nullopt, false);
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error(), "Failed to read screenshot: Is a directory (os error 21)");
}

// An Xvfb display of the test's own, ended with the test.
class VirtualDisplay {
 public:
  // Xvfb picks a free display itself and writes its number once it accepts clients.
  VirtualDisplay() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const std::string ready_fd = std::to_string(ready[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", ready_fd.c_str(), "-screen", "0", "640x480x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(ScreenScreenshot, CapturesTheScreenOfAVirtualDisplay) {
  VirtualDisplay display;
  ASSERT_FALSE(display.display().empty());
  kestrune::testing::ScopedEnv env;
  env.set("DISPLAY", display.display());
  testing::TempFolder project;
  auto shot = take_web_screenshot(project.str(), std::nullopt, std::nullopt, false);
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_TRUE(shot->base64.starts_with(kPngBase64Start));
}

TEST(ScreenshotHook, EmitsTheMediaAndTheResult) {
  VirtualDisplay display;
  kestrune::testing::ScopedEnv env;
  env.set("DISPLAY", display.display());
  testing::TempFolder project;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  EventSink sink = [&](std::string_view name, std::string payload) {
    events.emplace_back(std::string(name), nlohmann::json::parse(payload));
  };
  const std::vector<AgentHook> hooks = {
      {"snap", true, HookTrigger::iteration_end, ScreenshotAction{std::nullopt, 0}, std::nullopt}};
  auto report = run_hooks(hooks, HookTrigger::iteration_end, std::nullopt, project.str(), sink);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "agent-media-generated");
  EXPECT_EQ(events[0].second["toolCallId"], "hook-snap");
  EXPECT_EQ(events[0].second["prompt"], "Hook: snap");
  EXPECT_TRUE(events[0].second["revisedPrompt"].is_null());
  EXPECT_EQ(events[1].first, "agent-hook-result");
  EXPECT_EQ(events[1].second["output"], "Screenshot captured");
  EXPECT_EQ(events[1].second["format"], "png");
  EXPECT_TRUE(events[1].second["base64Data"].is_null());
}

}  // namespace
}  // namespace kestrune::commands::hooks
