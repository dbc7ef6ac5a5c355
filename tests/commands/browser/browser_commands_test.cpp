// browser_fetch_page and browser_screenshot_url through the dispatch, on a real headless
// Chromium and pages of a loopback server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <unistd.h>

#include "commands/area_shell.h"
#include "commands/browser/browser_command_table.h"
#include "commands/browser/page_operations.h"
#include "commands/gallery/gallery_command_table.h"
#include "fakes/fake_server.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::browser {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using nlohmann::json;
namespace cdp = kestrune::browser;

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

Reply html(std::string body) {
  return Reply::text(200, std::move(body), "text/html; charset=utf-8").header("Connection", "close");
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (unsigned char c : bytes) value = value << 8 | c;
  return value;
}

struct Fixture {
  testing::TempFolder data;
  testing::ScopedEnv env;
  FakeServer pages;
  testing::AreaShell app;

  Fixture() {
    env.set("XDG_DATA_HOME", data.str());
    app = testing::make_area_shell({commands::browser::kCommands, commands::gallery::kCommands});
  }
  ~Fixture() { runtime::wait_idle(); }
  std::string url(const std::string& path) { return pages.base_url() + path; }
};

TEST(BrowserCommands, FetchPageReadsTheMainRegionOrTheBodyWithoutItsFurniture) {
  Fixture fixture;
  const std::string main_text = repeat("Main region sentence. ", 20);  // over 300 characters
  fixture.pages.on("GET", "/long-main",
                   html("<html><head><title>Long main</title><script>var x = 1;</script></head><body><nav>NAVIGATION</nav>"
                        "<main>" + main_text + "</main><p>OUTSIDE</p></body></html>"));
  fixture.pages.on("GET", "/short-main",
                   html("<html><head><title>Short</title></head><body><header>HEADER</header><nav>NAVIGATION</nav>"
                        "<main>short main</main><p>body paragraph</p><aside>ASIDE</aside><footer>FOOTER</footer>"
                        "<noscript>NOSCRIPT</noscript></body></html>"));
  fixture.pages.on("GET", "/untitled", html("<html><body><p>no title here</p></body></html>"));

  auto long_main = fixture.app.invoke("browser_fetch_page", {{"url", fixture.url("/long-main")}});
  ASSERT_TRUE(long_main.ok) << long_main.json;
  const auto read = json::parse(long_main.json);
  EXPECT_EQ(long_main.json.substr(0, 8), R"({"url":")");
  EXPECT_EQ(read["title"], "Long main");
  EXPECT_EQ(read["text"], main_text.substr(0, main_text.size() - 1));  // trimmed

  auto short_main = json::parse(fixture.app.invoke("browser_fetch_page", {{"url", fixture.url("/short-main")}}).json);
  const std::string text = short_main["text"];
  EXPECT_NE(text.find("short main"), std::string::npos) << text;
  EXPECT_NE(text.find("body paragraph"), std::string::npos) << text;
  for (const char* gone : {"HEADER", "NAVIGATION", "ASIDE", "FOOTER", "NOSCRIPT"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
  }

  auto untitled = json::parse(fixture.app.invoke("browser_fetch_page", {{"url", fixture.url("/untitled")}}).json);
  EXPECT_EQ(untitled["title"], "");
  EXPECT_EQ(untitled["text"], "no title here");
}

// The entries of `folder` whose names start with `prefix`.
std::vector<std::string> entries_starting(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) found.push_back(name);
  }
  return found;
}

// The browser's own temporary files (its single-instance socket folder) lie in a folder of ours,
// inside its profile or, where the profile's path is too long for the browser's socket, a short
// one under /tmp; either goes when the browser does. Nothing is left loose in the temporary
// folder, whatever its length, and the folder is left as it was found.
TEST(BrowserCommands, TheBrowsersTemporaryFilesStayInsideItsProfile) {
  testing::TempFolder temporary;
  const std::string ours = "kestrune-browser-" + std::to_string(::getpid()) + "-";
  for (const std::size_t length : {std::size_t{0}, std::size_t{40}, std::size_t{120}}) {
    const std::filesystem::path folder = length == 0 ? temporary.path() : temporary.path() / std::string(length, 't');
    SCOPED_TRACE(folder.string());
    std::filesystem::create_directories(folder);
    cdp::stop_chrome();  // a browser started under another temporary folder
    Fixture fixture;
    fixture.env.set("TMPDIR", folder.string());
    fixture.pages.on("GET", "/page", html("<html><body><p>here</p></body></html>"));
    auto fetched = fixture.app.invoke("browser_fetch_page", {{"url", fixture.url("/page")}});
    ASSERT_TRUE(fetched.ok) << fetched.json;
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("kestrune-browser-")) beside.push_back(name);
    }
    EXPECT_TRUE(beside.empty()) << beside.front();
    // The short folder is used only where the profile's would be too long.
    const bool long_profile = (folder / "kestrune-browser-XXXXXX/tmp").string().size() > 60;
    EXPECT_EQ(entries_starting("/tmp", ours).size(), long_profile ? 1u : 0u);

    cdp::stop_chrome();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(entries_starting("/tmp", ours).empty());
  }
}

TEST(BrowserCommands, FetchPageLimitsTheTextByCharactersInThePageAndBytesHere) {
  Fixture fixture;
  fixture.pages.on("GET", "/ascii", html("<html><body><p>" + std::string(13'000, 'a') + "</p></body></html>"));
  fixture.pages.on("GET", "/wide", html("<html><body><p>" + repeat("\u4e2d", 13'000) + "</p></body></html>"));
  auto ascii = json::parse(fixture.app.invoke("browser_fetch_page", {{"url", fixture.url("/ascii")}}).json);
  EXPECT_EQ(ascii["text"], std::string(12'000, 'a'));
  auto wide = json::parse(fixture.app.invoke("browser_fetch_page", {{"url", fixture.url("/wide")}}).json);
  EXPECT_EQ(wide["text"], repeat("\u4e2d", 4'000) + "\n\n[\u2026 truncated \u2014 36000 chars total]");
}

TEST(BrowserCommands, ScreenshotsAreFiledInTheGalleryAsViewportPngs) {
  Fixture fixture;
  fixture.pages.on("GET", "/tall",
                   html("<html><head><title>Tall</title></head><body style=\"height:5000px;background:#36c\">x</body></html>"));
  const std::string url = fixture.url("/tall");
  auto first = fixture.app.invoke("browser_screenshot_url", {{"url", url}});
  auto second = fixture.app.invoke("browser_screenshot_url", {{"url", url}});
  ASSERT_TRUE(first.ok) << first.json;
  ASSERT_TRUE(second.ok) << second.json;
  const std::string first_id = json::parse(first.json), second_id = json::parse(second.json);
  EXPECT_NE(first_id, second_id);

  auto items = json::parse(fixture.app.invoke("list_gallery").json);
  ASSERT_EQ(items.size(), 2u);
  std::set<std::string> files;
  for (const auto& item : items) {
    EXPECT_EQ(item["mediaType"], "image");
    EXPECT_EQ(item["format"], "png");
    EXPECT_EQ(item["prompt"], url);
    EXPECT_EQ(item["provider"], "browser");
    EXPECT_EQ(item["model"], "cdp");
    EXPECT_FALSE(item.contains("revisedPrompt") && !item["revisedPrompt"].is_null());
    const std::string name = item["filename"];
    EXPECT_TRUE(name.starts_with("screenshot_") && name.ends_with(".png") && name.size() == 11 + 36 + 4) << name;
    files.insert(name);
    auto path = json::parse(fixture.app.invoke("get_gallery_item_path", {{"id", item["id"]}}).json);
    const std::string png = read_file(path.get<std::string>());
    EXPECT_EQ(item["fileSize"], png.size());
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(big_endian(png.substr(16, 4)), 1280u);
    EXPECT_EQ(big_endian(png.substr(20, 4)), 800u);
  }
  EXPECT_EQ(files.size(), 2u);
}

// A page whose frame the guard refused navigates itself to a refused address a little later, as
// the operation ends: the guard still meets that navigation, which never reaches the server.
TEST(BrowserCommands, APageStaysGuardedUntilItIsClosed) {
  Fixture fixture;
  fixture.pages.on("GET", "/start",
                   html("<html><body><p>start</p><iframe src=\"/trap-frame\"></iframe><script>"
                        "addEventListener('load', () => setTimeout(() => { location = '/trap'; }, 100));"
                        "</script></body></html>"));
  fixture.pages.on("GET", "/trap", html("<html><body>reached</body></html>"));
  fixture.pages.on("GET", "/trap-frame", html("<html><body>frame</body></html>"));
  std::mutex mutex;
  std::vector<std::string> asked;
  PageOptions options;
  // Room for the page's timer before the operation ends.
  options.settle = std::chrono::milliseconds(2'000);
  options.guard = [&](const std::string& url) -> std::expected<void, std::string> {
    std::lock_guard lock(mutex);
    asked.push_back(url);
    if (url.find("/trap") != std::string::npos) return std::unexpected(std::string("refused"));
    return {};
  };
  auto page = cdp_fetch_page_text(fixture.url("/start"), options);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), "address not allowed: refused \u2014 " + fixture.url("/trap-frame"));
  {
    std::lock_guard lock(mutex);
    EXPECT_NE(std::find(asked.begin(), asked.end(), fixture.url("/trap")), asked.end())
        << "the late navigation never met the guard";
  }
  EXPECT_TRUE(fixture.pages.requests_to("GET", "/trap").empty());
  EXPECT_TRUE(fixture.pages.requests_to("GET", "/trap-frame").empty());
}

}  // namespace
}  // namespace kestrune::commands::browser
