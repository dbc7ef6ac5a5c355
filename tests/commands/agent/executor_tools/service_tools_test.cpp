// The task board, search, note, price, cloud and plan branches: temporary projects, loopback
// Brave and CoinGecko services, stand-ins for Joplin and the cloud transfer.
#include "commands/agent/executor_tools/service_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "commands/cloud/cloud_agent_tools.h"
#include "commands/joplin/joplin_agent_tools.h"
#include "commands/joplin/joplin_tool_table.h"
#include "commands/tasks/board.h"
#include "commands/tasks/tasks_tool_table.h"
#include "commands/web_search/agent_search_tools.h"
#include "commands/prices/price_agent_tools.h"
#include "commands/prices/price_client.h"
#include "fakes/fake_server.h"
#include "support/price_test_clock.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "tools/executor.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ExecutorServiceTools, TaskBoardRoundTrip) {
  testing::TempFolder project;
  tools::ToolExecutor executor;
  ASSERT_TRUE(executor.add_tools(tasks::kAgentTools));
  tools::ExecutorContext context;
  context.sandbox_path = project.str();
  const auto run = [&](std::string_view name, const nlohmann::json& arguments) {
    return executor.execute(name, arguments, context);
  };
  EXPECT_EQ(run("task_list", {}), "No tasks on the board.");
  EXPECT_EQ(run("task_get", {}), "Error: task_get requires 'id'");
  EXPECT_EQ(run("task_create", {{"title", 7}}), "Error: task_create requires 'title'");
  EXPECT_EQ(run("task_list", {}), "No tasks on the board.");
  const auto created = run("task_create", {{"title", "Ship it"}, {"priority", "high"}, {"tags", {"a", 1, "b"}}});
  std::smatch match;
  ASSERT_TRUE(std::regex_match(created, match,
                               std::regex(R"(Created task 'Ship it' \(id: ([0-9a-f]{8}), status: todo\))")))
      << created;
  const auto id = match[1].str();
  run("task_create", {{"title", "Test it"}, {"depends_on", {id}}});
  EXPECT_EQ(run("task_update", {{"id", id}, {"status", "in_progress"}, {"title", 5}}),
            "Updated task 'Ship it' (status: in_progress)");
  EXPECT_EQ(run("task_add_note", {{"id", id}}), "Error: task_add_note requires 'note'");
  EXPECT_EQ(run("task_add_note", {{"id", id}, {"note", "half done"}}), "Added note to task 'Ship it'");
  EXPECT_EQ(run("task_update", {{"id", "zzz"}}), "Error: No task found matching id 'zzz'");
  const auto listing = run("task_list", {});
  EXPECT_TRUE(listing.starts_with("Task Board (2 tasks):\n  [in_progress] " + id +
                                  " | Ship it | priority:high | assignee:agent (1 notes)\n  [todo] "))
      << listing;
  EXPECT_NE(listing.find(" | Test it | priority:medium | assignee:agent [blocked by: "), std::string::npos);
  const auto details = run("task_get", {{"id", id}});
  EXPECT_NE(details.find("Status: in_progress | Priority: high | Assignee: agent\nTags: a, b\nNotes (1):\n  1. half "
                         "done\nCreated: "),
            std::string::npos)
      << details;
  std::istringstream lines(read(tasks::board_path(project.str())));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) EXPECT_TRUE(nlohmann::json::accept(line)) << ++count;
}

TEST(ExecutorServiceTools, SearchThroughBraveOrTheMakersService) {
  fakes::FakeServer brave;
  brave.on("GET", "/res/v1/web/search",
           {fakes::Reply::json(200, R"({"web":{"results":[{"title":"One","url":"https://one","description":"first",
               "extra_snippets":["s1","s2","s3","s4"]},{"title":"Two","url":"https://two","description":"second"}]}})"),
            fakes::Reply::json(200, R"({"type":"search"})"), fakes::Reply::text(429, "slow down")});
  brave.on("POST", "/res/v1/chat/completions",
           {fakes::Reply::json(200, R"({"choices":[{"message":{"role":"assistant","content":"42"}}]})"),
            fakes::Reply::json(200, R"({"choices":[{"message":{"content":""}}]})")});
  SearchServices services;
  services.brave_base = brave.base_url();
  EXPECT_EQ(brave_search_tool({{"query", "q"}}, services),
            "Error: No Brave Search API key configured (BRAVE_SEARCH_API_KEY)");
  services.brave_key = "bk";
  EXPECT_EQ(brave_search_tool({{"query", "two words"}, {"count", 2.5}}, services),
            "1. **One**\n   https://one\n   first\n   s1\n   s2\n   s3\n\n2. **Two**\n   https://two\n   second");
  EXPECT_EQ(brave_search_tool({{"query", "q"}, {"count", 3}}, services), "No results found.");
  EXPECT_EQ(brave_search_tool({{"query", "q"}, {"count", 50}}, services),
            "Brave search error: Web Search API error 429 Too Many Requests: slow down");
  const auto searches = brave.requests_to("GET", "/res/v1/web/search");
  EXPECT_EQ(searches[0].target, "/res/v1/web/search?q=two+words&count=5&extra_snippets=true&text_decorations=false");
  EXPECT_EQ(searches[1].target, "/res/v1/web/search?q=q&count=3&extra_snippets=true&text_decorations=false");
  EXPECT_EQ(searches[2].target, "/res/v1/web/search?q=q&count=20&extra_snippets=true&text_decorations=false");
  EXPECT_EQ(searches[0].header("X-Subscription-Token"), "bk");
  EXPECT_EQ(brave_answer_tool({{"query", "meaning"}}, services), "42");
  EXPECT_EQ(brave_answer_tool({{"query", "meaning"}}, services), "No answer available for this query.");

  SearchServices maker;
  maker.maker_search = [](const std::string& query, std::uint64_t count)
      -> std::expected<std::vector<agent::WebSearchResult>, std::string> {
    if (query == "fail") return std::unexpected("tai: http error: refused");
    return std::vector<agent::WebSearchResult>{{query, "https://u", std::to_string(count), {}}};
  };
  maker.maker_answer = [](const std::string&) -> std::expected<std::optional<std::string>, std::string> {
    return std::nullopt;
  };
  EXPECT_EQ(brave_search_tool({{"query", "x"}, {"count", 7}}, maker), "1. **x**\n   https://u\n   7");
  EXPECT_EQ(brave_search_tool({{"query", "fail"}}, maker), "Search error: tai: http error: refused");
  EXPECT_EQ(brave_answer_tool({{"query", "x"}}, maker), "No answer available for this query.");
}

TEST(ExecutorServiceTools, SearchQueriesLoseTheYearAndExtraWhiteSpace) {
  std::vector<std::string> sent;
  SearchServices maker;
  maker.maker_search = [&](const std::string& query, std::uint64_t)
      -> std::expected<std::vector<agent::WebSearchResult>, std::string> {
    sent.push_back(query);
    return std::vector<agent::WebSearchResult>{};
  };
  maker.maker_answer = [&](const std::string& query) -> std::expected<std::optional<std::string>, std::string> {
    sent.push_back(query);
    return std::nullopt;
  };
  const std::pair<nlohmann::json, std::string> cases[] = {
      {"best laptops in 2025", "best laptops"},
      {"news (2024) today", "news today"},
      {"  release2024   notes 2019 ", "release2024 notes 2019"},
      {"2031", ""},
      {7, ""},
  };
  for (const auto& [query, cleaned] : cases) {
    sent.clear();
    brave_search_tool({{"query", query}}, maker);
    brave_answer_tool({{"query", query}}, maker);
    EXPECT_EQ(sent, (std::vector<std::string>{cleaned, cleaned})) << query;
  }
}

TEST(ExecutorServiceTools, CryptoPricesKeepTheCacheOnFailure) {
  testing::PriceTestClock clock;
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("HOME", home.str());
  fakes::FakeServer gecko;
  const auto saved = prices::price_service_base();
  prices::set_price_service_base(gecko.base_url());
  gecko.on("GET", "/api/v3/simple/price",
           {fakes::Reply::json(200, R"({"bitcoin":{"usd":43000.456,"usd_24h_change":-1.234},
                                        "ethereum":{"usd":2500,"usd_24h_change":0}})"),
            fakes::Reply::json(429, R"({"status":{"error_code":429}})")});
  gecko.on("GET", "/api/v3/coins/bitcoin/market_chart",
           {fakes::Reply::json(200, R"({"prices":[[1,100.0],[2,101.5],[3,99.999]]})"),
            fakes::Reply::json(200, R"({"prices":[]})"), fakes::Reply::json(401, R"({"error":"bad key"})")});
  EXPECT_EQ(crypto_prices_tool({{"symbols", {"btc", "ETH", "NOPE"}}}),
            "Feed: LIVE\nBTC: $43000.46 (-1.23%)\nETH: $2500.00 (+0.00%)");
  clock.advance(std::chrono::seconds(61));
  EXPECT_EQ(crypto_prices_tool({{"symbols", "BTC"}}),
            "Feed: LIVE\nBTC: $43000.46 (-1.23%) (stale)\nETH: $2500.00 (+0.00%) (stale)");
  EXPECT_EQ(crypto_prices_tool({{"symbols", nlohmann::json::array()}}), "Feed: LIVE\nNo prices cached. Try refreshing.");
  EXPECT_EQ(crypto_price_history_tool({{"days", 7}}),
            "BTC price history (30d): 3 data points\nFirst: $100.00 \u2192 Last: $100.00");
  EXPECT_EQ(gecko.requests_to("GET", "/api/v3/coins/bitcoin/market_chart")[0].target,
            "/api/v3/coins/bitcoin/market_chart?vs_currency=usd&days=30");
  EXPECT_EQ(crypto_price_history_tool({{"symbol", "BTC"}, {"days", "1&x=y"}}),
            "BTC price history (1&x=yd): 0 data points\nFirst:  \u2192 Last: ");
  EXPECT_EQ(gecko.requests_to("GET", "/api/v3/coins/bitcoin/market_chart")[1].target,
            "/api/v3/coins/bitcoin/market_chart?vs_currency=usd&days=1%26x%3Dy");
  EXPECT_EQ(crypto_price_history_tool({}), "Price history error: CoinGecko API error: 401 Unauthorized");
  EXPECT_EQ(crypto_price_history_tool({{"symbol", "ZZZ"}}), "Price history error: Unsupported symbol: ZZZ");
  prices::set_price_service_base(saved);
}

TEST(ExecutorServiceTools, CloudSyncSendsProjectFilesOnly) {
  testing::TempFolder project;
  project.write("notes/todo.md", "buy milk");
  project.write("id_rsa.pem", "KEY");
  testing::TempFolder outside;
  outside.write("secret.txt", "s");
  std::vector<std::string> pushed;
  const CloudPush push = [&](const std::string& path, const std::string& content)
      -> std::expected<std::string, std::string> {
    if (path == "fail.md") return std::unexpected("file_sync namespace error: down");
    pushed.push_back(path + "=" + content);
    return "transfer:abc";
  };
  EXPECT_EQ(cloud_sync_file({{"path", 42}}, project.str(), push), "cloud_sync_file requires a 'path' argument.");
  EXPECT_EQ(cloud_sync_file({{"path", "notes/todo.md"}}, project.str(), push),
            "Pushed 'todo.md' (8 bytes) to cloud as transfer:abc. The file will appear in the desktop app under "
            "Settings > Cloud Sync > Pending Transfers.");
  EXPECT_EQ(pushed, std::vector<std::string>{"notes/todo.md=buy milk"});
  project.write("fail.md", "x");
  EXPECT_EQ(cloud_sync_file({{"path", "fail.md"}}, project.str(), push),
            "cloud_sync_file failed: file_sync namespace error: down");
  const auto secret = (outside.path() / "secret.txt").string();
  EXPECT_EQ(cloud_sync_file({{"path", secret}}, project.str(), push),
            "Failed to read '" + secret + "': Path '" + secret + "' is outside allowed directories");
  EXPECT_EQ(cloud_sync_file({{"path", "id_rsa.pem"}}, project.str(), push),
            "Failed to read '" + project.str() + "/id_rsa.pem': Path '" + project.str() +
                "/id_rsa.pem' matches denied pattern '**/*.pem'");
  fs::create_symlink(outside.path() / "secret.txt", project.path() / "link.txt");
  EXPECT_TRUE(cloud_sync_file({{"path", "link.txt"}}, project.str(), push).starts_with("Failed to read '"));
  EXPECT_EQ(pushed.size(), 1u);
}

TEST(ExecutorServiceTools, PlanFilesStayInPlans) {
  testing::TempFolder project;
  const auto plans = fs::canonical(project.path()) / "plans";
  EXPECT_EQ(write_plan_file({{"path", "plans/my-plan.md"}, {"content", "# Plan"}}, project.str()),
            "Wrote 6 bytes to " + (plans / "my-plan.md").string());
  EXPECT_EQ(read(plans / "my-plan.md"), "# Plan");
  EXPECT_EQ(write_plan_file({{"path", "plans/a/b/c.md"}, {"content", "x"}}, project.str()),
            "Wrote 1 bytes to " + (plans / "a/b/c.md").string());
  testing::TempFolder outside;
  fs::create_directory_symlink(outside.path(), plans / "out");
  fs::create_directory(project.path() / "plans-old");
  const std::string refusal =
      "Error: write_plan_file can only write to the plans/ directory. Use a path like 'plans/my-plan.md'.";
  for (const std::string hostile : {"my-plan.md", "plans/../x.md", "/tmp/x.md", "plans-old/x.md", "plans/out/x.md",
                                    "plans/out/new/y.md", ""}) {
    EXPECT_EQ(write_plan_file({{"path", hostile}, {"content", "x"}}, project.str()), refusal) << hostile;
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(fs::exists(project.path() / "x.md"));

  // The plans folder itself may be a link out of the project.
  testing::TempFolder linked;
  fs::create_directory_symlink(outside.path(), linked.path() / "plans");
  for (const std::string& path : {std::string("plans/x.md"), std::string("plans/new/y.md"),
                                 (linked.path() / "plans/z.md").string()}) {
    EXPECT_EQ(write_plan_file({{"path", path}, {"content", "x"}}, linked.str()), refusal) << path;
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A ".git" folder or "gitdir:" file below plans/ makes a repository that a checkpoint or a later
// git command enters: refused like every writer's, in any letter case and through a link, with
// no folder of it made.
TEST(ExecutorServiceTools, PlanFilesMakeNoRepository) {
  testing::TempFolder project;
  const auto root = fs::canonical(project.path());
  fs::create_directories(root / "plans" / "old" / ".git");
  fs::create_directory_symlink(root / "plans" / "old" / ".git", root / "plans" / "repo");
  for (const std::string& hostile : {std::string("plans/sub/.git"), std::string("plans/sub/.git/config"),
                                     std::string("plans/Sub/.GIT/HEAD"), std::string("plans/old/.git/config"),
                                     std::string("plans/repo/hooks/pre-commit"), (root / "plans/x/.git").string(),
                                     std::string("plans/a/../b/.git/config")}) {
    EXPECT_EQ(write_plan_file({{"path", hostile}, {"content", "gitdir: /tmp/elsewhere\n"}}, project.str()),
              "Error: Cannot modify sensitive path containing '.git/'")
        << hostile;
  }
  EXPECT_FALSE(fs::exists(root / "plans" / "sub"));
  EXPECT_FALSE(fs::exists(root / "plans" / "Sub"));
  EXPECT_FALSE(fs::exists(root / "plans" / "x"));
  EXPECT_TRUE(fs::is_empty(root / "plans" / "old" / ".git"));
  // Names that only look alike are plans like any other.
  for (const std::string plain : {"plans/.gitignore", "plans/a.git/x.md", "plans/.github/x.md", "plans/git/x.md"})
    EXPECT_TRUE(write_plan_file({{"path", plain}, {"content", "x"}}, project.str()).starts_with("Wrote 1 bytes"))
        << plain;
}

TEST(ExecutorServiceTools, JoplinThroughTheInstalledService) {
  tools::ToolExecutor executor;
  ASSERT_TRUE(executor.add_tools(joplin::kAgentTools));
  EXPECT_EQ(executor.execute("joplin_search", {{"query", "x"}}, {}), "Unknown tool: joplin_search");
  JoplinService service{[](const std::string& query, const std::string& token) { return query + "@" + token; },
                        [](const std::string& title, const std::string& body,
                           const std::optional<std::string>& notebook, const std::string& token) {
                          return title + "|" + body + "|" + notebook.value_or("-") + "|" + token;
                        }};
  EXPECT_EQ(joplin_tool("joplin_search", {{"query", "q"}}, std::nullopt, service),
            "Error: No Joplin API token configured. Add it in Settings \u2192 API Keys \u2192 Joplin.");
  EXPECT_EQ(joplin_tool("joplin_search", {{"query", "q"}}, "t", service), "q@t");
  EXPECT_EQ(joplin_tool("joplin_save_note", {{"body", "b"}, {"notebook", 3}}, "t", service), "Untitled|b|-|t");
  set_joplin_service(service);
  EXPECT_EQ(executor.execute("joplin_search", {{"query", "x"}}, {}),
            "Error: No Joplin API token configured. Add it in Settings \u2192 API Keys \u2192 Joplin.");
  set_joplin_service({});
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
