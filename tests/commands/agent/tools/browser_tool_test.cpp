// The agents' browser tools: the address rule, the fixed answers, the decoders and the files,
// on a scripted DevTools target; then on a real headless Chromium; then as start-up wires them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/setup.h"
#include "commands/browser/agent_browser_tool.h"
#include "tools/router.h"
#include "commands/browser/scripted_target.h"
#include "fakes/fake_server.h"
#include "shell/headless_shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::tools::browser {
namespace {

using nlohmann::json;
using testing::ScriptedTarget;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ToolCallContext in_project(const std::string& folder) {
  ToolCallContext context;
  context.sandbox_path = folder;
  return context;
}

// The tool's pages pass the address guard, so "Fetch.enable" is their first command.
BrowserToolSettings scripted(ScriptedTarget& target, bool allow_local = true) {
  BrowserToolSettings settings;
  settings.allow_local_addresses = allow_local;
  settings.page = target.options();
  return settings;
}

TEST(BrowserToolAddresses, AModelMayOpenPublicWebAddressesAndFilesOfItsProject) {
  testing::TempFolder project;
  const auto page = project.write("site/index.html", "<p>hi</p>");
  const std::string inside = "file://" + page.string();
  enum Outcome { Opens, NotAllowed, Blocked };
  struct Case {
    std::string url;
    Outcome local_off, local_on;
  };
  const std::vector<Case> cases = {
      {inside, Opens, Opens},
      {"file://localhost" + page.string(), Opens, Opens},
      {"file:///etc/passwd", NotAllowed, NotAllowed},
      {"file://" + project.str() + "/site/%2e%2e/%2e%2e/etc/passwd", NotAllowed, NotAllowed},
      {"file://" + project.str() + "/site\\..\\..\\etc\\passwd", NotAllowed, NotAllowed},
      {"file://otherhost" + page.string(), NotAllowed, NotAllowed},
      {"data:text/html,<p>x</p>", NotAllowed, NotAllowed},
      {"about:blank", NotAllowed, NotAllowed},
      {"javascript:alert(1)", NotAllowed, NotAllowed},
      {"ftp://example.com/", NotAllowed, NotAllowed},
      {"example.com", NotAllowed, NotAllowed},
      {"http://127.0.0.1:8080/", NotAllowed, Opens},
      {"http://localhost/", NotAllowed, Opens},
      {"http://[::1]/x", NotAllowed, Opens},
      {"http://10.0.0.1/", NotAllowed, Opens},
      {"http://169.254.169.254/latest/meta-data/", NotAllowed, Opens},
      {"https://www.paypal.com/signin", Blocked, Blocked},
      {"https://mybank.example/", Blocked, Blocked},
      {"https://93.184.216.34/page", Opens, Opens},
      {"https://example.invalid/page", NotAllowed, Opens},
      {"http://\\127.0.0.1/", NotAllowed, Opens},
      {"http://127.0.0.1\\@93.184.216.34/", NotAllowed, Opens},
      {"http://0x7f.1/", NotAllowed, Opens},
      {"http://[::\t1]/", NotAllowed, Opens},
      {"http://93.184.216.34/", Opens, Opens},
  };
  for (const auto& [url, local_off, local_on] : cases) {
    for (const bool allow_local : {false, true}) {
      const Outcome expected = allow_local ? local_on : local_off;
      auto checked = check_agent_address(url, project.str(), allow_local);
      EXPECT_EQ(checked ? Opens : checked.error().blocked ? Blocked : NotAllowed, expected)
          << url << " allow_local=" << allow_local;
    }
  }
  // A web address is opened as the browser reads it, so the page loads the host that was checked.
  EXPECT_EQ(check_agent_address("http://12\t7.0.0.1\\x/../y", project.str(), true).value(), "http://127.0.0.1/y");
  EXPECT_EQ(check_agent_address("HTTP://93.184.216.34:80/a b", project.str(), false).value(), "http://93.184.216.34/a%20b");
  // A project file is opened by its resolved path; outside a project no file is.
  EXPECT_EQ(check_agent_address(inside, project.str(), false).value(),
            "file://" + std::filesystem::canonical(page).string());
  EXPECT_FALSE(check_agent_address(inside, "", true));
}

TEST(BrowserToolAddresses, RefusalsAreAnsweredBeforeAnyBrowserIsContacted) {
  ScriptedTarget target;
  const auto settings = scripted(target, false);
  const auto context = in_project("/nonexistent-project");
  EXPECT_EQ(browser_tool("browser_navigate", {{"url", "https://www.paypal.com/x"}}, context, settings),
            "Blocked: Blocked domain (banking/auth) \u2014 https://www.paypal.com/x");
  EXPECT_EQ(browser_tool("browser_navigate", {{"url", "http://169.254.169.254/"}}, context, settings),
            "browser_navigate failed: address not allowed: http://169.254.169.254/");
  EXPECT_EQ(browser_tool("browser_screenshot", {{"url", "file:///etc/passwd"}}, context, settings),
            "browser_screenshot failed: address not allowed: file:///etc/passwd");
  EXPECT_EQ(target.opened, 0);
}

TEST(BrowserTool, InteractionAndUnknownNamesStartNoBrowser) {
  ScriptedTarget target;
  const auto settings = scripted(target);
  for (const char* name :
       {"browser_click", "browser_type", "browser_close", "browser_wait", "browser_back", "browser_evaluate"}) {
    EXPECT_EQ(browser_tool(name, json::object(), {}, settings),
              "Browser interaction tools (click/type/eval) are not yet implemented.");
  }
  for (const char* name : {"browser_get_text", "browser_get_html", "browser_eval_js", "browser_Navigate"}) {
    EXPECT_EQ(browser_tool(name, {{"url", "https://example.com/"}}, {}, settings),
              std::string("Unknown browser tool: ") + name);
  }
  EXPECT_EQ(target.opened, 0);
}

TEST(BrowserTool, InputsThatDoNotDecodeAreAnsweredWithTheDecodersText) {
  ScriptedTarget target;
  const auto settings = scripted(target);
  struct Case {
    const char* name;
    json input;
  };
  for (const auto& [name, input] : std::vector<Case>{{"browser_navigate", json::object()},
                                                     {"browser_navigate", {{"url", nullptr}}},
                                                     {"browser_navigate", json::array()},
                                                     {"browser_navigate", "https://example.com/"},
                                                     {"browser_screenshot", {{"url", 5}}},
                                                     {"browser_screenshot", {{"url", "u"}, {"selector", 3}}},
                                                     {"browser_screenshot", json::array()}}) {
    const auto error_of = [](const auto& result) { return result ? std::string() : result.error(); };
    const auto decoded = std::string(name) == "browser_navigate"
                             ? error_of(records::from_json<BrowserNavigateParams>(input))
                             : error_of(records::from_json<BrowserScreenshotParams>(input));
    ASSERT_FALSE(decoded.empty()) << input;
    EXPECT_EQ(browser_tool(name, input, {}, settings), "Invalid params for " + std::string(name) + ": " + decoded);
  }
  EXPECT_NE(records::from_json<BrowserNavigateParams>(json::object()).error().find("url"), std::string::npos);
  EXPECT_NE(records::from_json<BrowserScreenshotParams>({{"url", 5}}).error().find("a string"), std::string::npos);
  EXPECT_EQ(target.opened, 0);

  // The array form, extra keys and a null selector decode.
  auto shot = records::from_json<BrowserScreenshotParams>(json::array({"https://a.test/"}));
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->url, "https://a.test/");
  EXPECT_FALSE(shot->selector);
  EXPECT_FALSE(records::from_json<BrowserScreenshotParams>({{"url", "u"}, {"selector", nullptr}})->selector);
  EXPECT_EQ(records::from_json<BrowserNavigateParams>(json::array({"u"}))->url, "u");
  EXPECT_EQ(records::from_json<BrowserNavigateParams>({{"url", "u"}, {"wait", true}})->url, "u");
}

TEST(BrowserTool, NavigateAnswersTheTitleAndTextOrTheFailureAfterItsLeadIn) {
  struct Case {
    std::string value;
    std::string answer;
  };
  for (const auto& [value, expected] : std::vector<Case>{{R"({"title":"T","text":"body"})", "Title: T\n\nbody"},
                                                         {R"({"title":"","text":"body"})", "body"},
                                                         {R"({"title":"T","text":""})", "Title: T\n\n"}}) {
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    testing::answer(script, first, 3).text(testing::load_event());
    script.expect().text(testing::reply(first + 3, {{"result", {{"type", "string"}, {"value", value}}}})).await_close();
    target.server.play(script);
    EXPECT_EQ(browser_tool("browser_navigate", {{"url", "https://example.com/"}}, {}, scripted(target)), expected);
  }
  ScriptedTarget refused;
  refused.server.play(fakes::WsScript().refuse(404));
  const std::string failed = browser_tool("browser_navigate", {{"url", "https://example.com/"}}, {}, scripted(refused));
  EXPECT_TRUE(failed.starts_with("browser_navigate failed: CDP connect: ")) << failed;
  EXPECT_EQ(refused.closes().size(), 1u);
}

TEST(BrowserTool, ScreenshotsAreNewPrivateFilesInTheTemporaryFolder) {
  testing::TempFolder temp;
  testing::ScopedEnv env;
  env.set("TMPDIR", temp.str());
  std::vector<std::string> paths;
  for (const json& input : {json{{"url", "https://example.com/"}}, json{{"url", "https://example.com/"}, {"selector", "#x"}}}) {
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    testing::answer(script, first, 4).expect().text(testing::reply(first + 4, {{"data", testing::kPngBase64}})).await_close();
    target.server.play(script);
    const std::string answer = browser_tool("browser_screenshot", input, {}, scripted(target));
    const std::string lead = "Screenshot captured (69 bytes). Saved to: ";
    ASSERT_TRUE(answer.starts_with(lead)) << answer;
    const std::filesystem::path path = answer.substr(lead.size());
    EXPECT_EQ(path.parent_path(), temp.path());
    const std::string name = path.filename().string();
    EXPECT_TRUE(name.starts_with("krn_screenshot_") && name.ends_with(".png") && name.size() == 15 + 36 + 4) << name;
    EXPECT_EQ(read_file(path).size(), 69u);
    struct stat info{};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(target.methods(), (std::vector<std::string>{"Fetch.enable", "Emulation.setDeviceMetricsOverride",
                                                          "Page.enable", "Page.navigate", "Page.captureScreenshot"}));
    paths.push_back(path.string());
  }
  EXPECT_NE(paths[0], paths[1]);
}

TEST(BrowserTool, CaptureAndWriteFailuresReadAsTheirTexts) {
  testing::ScopedEnv env;
  {
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    testing::answer(script, first, 4).expect().text(testing::reply(first + 4, {{"data", "%%%%"}})).await_close();
    target.server.play(script);
    EXPECT_EQ(browser_tool("browser_screenshot", {{"url", "https://example.com/"}}, {}, scripted(target)),
              "browser_screenshot failed: base64 decode screenshot: Invalid symbol 37, offset 0.");
  }
  {
    // The picture is taken and its target closed; only the file cannot be written.
    testing::TempFolder temp;
    env.set("TMPDIR", (temp.path() / "missing").string());
    ScriptedTarget target;
    const auto first = kestrune::browser::next_cdp_id();
    fakes::WsScript script;
    testing::answer(script, first, 4).expect().text(testing::reply(first + 4, {{"data", testing::kPngBase64}})).await_close();
    target.server.play(script);
    EXPECT_EQ(browser_tool("browser_screenshot", {{"url", "https://example.com/"}}, {}, scripted(target)),
              "Failed to write screenshot: No such file or directory");
    EXPECT_EQ(target.closes().size(), 1u);
  }
}

TEST(BrowserToolOnChromium, ProjectFilesAndLocalPagesAreReadWhenAllowed) {
  fakes::FakeServer pages;
  pages.on("GET", "/",
           fakes::Reply::text(200, "<html><head><title>Fake page</title></head><body><p>served text</p></body></html>",
                              "text/html")
               .header("Connection", "close"));
  testing::TempFolder project;
  const auto site = project.write("site/index.html", "<html><head><title>Preview</title></head><body>site body</body></html>");
  const auto framed = project.write(
      "framed.html", "<html><body>outer<iframe src=\"" + pages.base_url() + "/\"></iframe></body></html>");
  const auto context = in_project(project.str());

  BrowserToolSettings allowed;
  allowed.allow_local_addresses = true;
  EXPECT_EQ(browser_tool("browser_navigate", {{"url", pages.base_url() + "/"}}, context, allowed),
            "Title: Fake page\n\nserved text");
  EXPECT_EQ(browser_tool("browser_navigate", {{"url", "file://" + site.string()}}, context, allowed),
            "Title: Preview\n\nsite body");

  // A project page may not reach a local address through a frame unless local addresses are allowed.
  BrowserToolSettings local_off;
  const std::string answer = browser_tool("browser_navigate", {{"url", "file://" + framed.string()}}, context, local_off);
  EXPECT_TRUE(answer.starts_with("browser_navigate failed: address not allowed: local and private addresses")) << answer;
}

// A page that opens a popup as it loads still answers what it shows itself: a dialog (alert,
// confirm, prompt) is dismissed instead of holding the page until the reads time out, and a
// window it opens is another page, which the navigation neither reads nor waits on.
TEST(BrowserToolOnChromium, APageThatOpensAPopupAnswersItsOwnText) {
  fakes::FakeServer pages;
  const auto page = [](const std::string& title, const std::string& body) {
    return fakes::Reply::text(200, "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
                              "text/html")
        .header("Connection", "close");
  };
  struct Case {
    std::string path;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"/alert", "alert('hello');"},
      {"/confirm", "if (confirm('sure?')) document.body.append('accepted');"},
      {"/prompt", "prompt('name?');"},
      {"/on-load", "addEventListener('load', () => alert('loaded'));"},
      {"/later", "setTimeout(() => alert('later'), 200);"},
      {"/window", "window.open('/popup', '_blank', 'popup');"},
  };
  for (const auto& c : cases) pages.on("GET", c.path, page("Page " + c.path, "<p>own text</p><script>" + c.script + "</script>"));
  pages.on("GET", "/popup", page("Popup", "<p>the popup's text</p>"));
  const auto context = in_project("");
  BrowserToolSettings allowed;
  allowed.allow_local_addresses = true;
  for (const auto& c : cases) {
    EXPECT_EQ(browser_tool("browser_navigate", {{"url", pages.base_url() + c.path}}, context, allowed),
              "Title: Page " + c.path + "\n\nown text")
        << c.path;
  }
}

TEST(BrowserToolAtStartUp, TheSetUpStepRegistersTheBrowserFamily) {
  testing::TempFolder data;
  testing::ScopedEnv env;
  env.set("XDG_DATA_HOME", data.str());
  shell::AppBuilder builder;
  builder.on_setup(app::setup);
  auto shell = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  ASSERT_TRUE(shell) << shell.error();
  EXPECT_EQ(tools::dispatch("browser_get_text", json::object(), {}), "Unknown browser tool: browser_get_text");
  EXPECT_EQ(tools::dispatch("browser_click", json::object(), {}),
            "Browser interaction tools (click/type/eval) are not yet implemented.");
  shell->reset();
}

}  // namespace
}  // namespace kestrune::commands::agent::tools::browser
