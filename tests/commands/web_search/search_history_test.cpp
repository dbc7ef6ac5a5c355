// The saved search history through the headless shell: the index file as the store writes and
// reads it, the Markdown copies, the delete and clear rewrites and the Markdown export.
#include <sys/stat.h>

#include <thread>

#include "commands/web_search/search_history_store.h"
#include "web_search_shell.h"

namespace kestrune::commands::web_search {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json answer(std::string query, std::string mode = "web") {
  return {{"query", std::move(query)}, {"mode", std::move(mode)}, {"content", "**Paris** is the capital."},
          {"citations", {"https://a.test", "https://b.test"}}, {"model", "grok-4"},
          {"inputTokens", 10}, {"outputTokens", 20}};
}

std::string line(std::string id, std::string timestamp) {
  return json{{"id", std::move(id)}, {"query", "q"}, {"mode", "web"}, {"content", "c"},
              {"citations", json::array()}, {"model", "m"}, {"inputTokens", 1}, {"outputTokens", 2},
              {"timestamp", std::move(timestamp)}}
      .dump();
}

std::vector<std::string> listed_ids(testing::WebSearchShell& app) {
  std::vector<std::string> ids;
  for (const auto& entry : app.ok("list_search_history")) ids.push_back(entry["id"]);
  return ids;
}

void write_index(testing::WebSearchShell& app, const std::string& text) {
  fs::create_directories(app.history());
  std::ofstream(app.index(), std::ios::binary) << text;
}

TEST(SearchHistory, SaveAnswersTheEntryAndKeepsAMarkdownCopy) {
  testing::WebSearchShell app;
  EXPECT_EQ(app.ok("list_search_history"), json::array());
  EXPECT_TRUE(fs::is_directory(app.history()));  // the first listing makes the folder

  const auto reply = app.invoke("save_search_history", answer("capital of France"));
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto saved = nlohmann::ordered_json::parse(reply.json);
  const std::string id = saved["id"];
  EXPECT_EQ(id.size(), 36U);
  EXPECT_EQ(id[14], '4');
  const std::string timestamp = saved["timestamp"];
  ASSERT_EQ(timestamp.size(), 20U);
  EXPECT_EQ(timestamp.back(), 'Z');
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "query", "mode", "content", "citations", "model", "inputTokens",
                                            "outputTokens", "timestamp"}));
  EXPECT_EQ(testing::read_file(app.index()),
            R"({"id":")" + id + R"(","query":"capital of France","mode":"web","content":"**Paris** is the capital.",)"
            R"("citations":["https://a.test","https://b.test"],"model":"grok-4","inputTokens":10,"outputTokens":20,)"
            R"("timestamp":")" + timestamp + "\"}\n");
  EXPECT_EQ(testing::read_file(app.reports() / (id + ".md")),
            "# capital of France\n\n> **Web** search | grok-4 | " + timestamp +
                "\n\n---\n\n**Paris** is the capital.\n\n---\n\n## Sources\n\n"
                "1. [https://a.test](https://a.test)\n2. [https://b.test](https://b.test)\n"
                "\n---\n\n*10 input / 20 output tokens*\n");
  struct stat info {};
  ASSERT_EQ(::stat(app.index().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(SearchHistory, MarkdownOfEachMode) {
  SearchHistoryEntry entry{"id", "q", "both", "text", {}, "m", 10, 20, "2026-01-02T03:04:05Z"};
  EXPECT_EQ(search_history::report_markdown(entry),
            "# q\n\n> **Web + X** search | m | 2026-01-02T03:04:05Z\n\n---\n\ntext\n\n---\n\n*10 input / 20 output tokens*\n");
  entry.mode = "x";
  entry.citations = {"https://x.test/1", "<b>raw</b>"};
  EXPECT_EQ(search_history::report_markdown(entry),
            "# q\n\n> **X (Twitter)** search | m | 2026-01-02T03:04:05Z\n\n---\n\ntext\n\n---\n\n## Sources\n\n"
            "1. [https://x.test/1](https://x.test/1)\n2. [<b>raw</b>](<b>raw</b>)\n\n---\n\n*10 input / 20 output tokens*\n");
  const std::pair<std::string, std::string> labels[] = {
      {"web", "Web"}, {"x", "X (Twitter)"}, {"both", "Web + X"}, {"news", "news"}, {"Web", "Web"}, {"X", "X"}, {"", ""}};
  for (const auto& [mode, label] : labels) EXPECT_EQ(search_history::mode_label(mode), label) << mode;
}

TEST(SearchHistory, ListingIsNewestFirstAndSkipsLinesItCannotRead) {
  testing::WebSearchShell app;
  const std::string array_line =
      R"(["arr","q","web","c",[],"m",1,2,"2026-03-01T00:00:00Z"])";
  write_index(app, line("old", "2026-01-01T00:00:00Z") + "\r\n" +
                       "\n   \t\n\u00a0\n" +                            // blank lines, a no-break space among them
                       "{not json\n" +                                   // bad JSON
                       R"({"id":"nots","query":"q","mode":"web","content":"c","citations":[],"model":"m",)"
                       R"("inputTokens":1,"outputTokens":2})" "\n" +    // no timestamp
                       line("same-a", "2026-02-01T00:00:00Z") + "\n" +
                       R"({"id":"big","query":"q","mode":"web","content":"c","citations":[],"model":"m",)"
                       R"("inputTokens":4294967296,"outputTokens":2,"timestamp":"2026-05-01T00:00:00Z"})" "\n" +
                       R"({"id":"max","query":"q","mode":"web","content":"c","citations":[],"model":"m","extra":1,)"
                       R"("inputTokens":4294967295,"outputTokens":2,"timestamp":"2026-01-15T00:00:00Z"})" "\r\n" +
                       R"(["short","q","web","c",[],"m",1,2])" "\n" +
                       array_line + "\n" +
                       line("same-b", "2026-02-01T00:00:00Z"));  // no final line feed
  EXPECT_EQ(listed_ids(app), (std::vector<std::string>{"arr", "same-a", "same-b", "max", "old"}));
}

TEST(SearchHistory, DeletesRewriteInOrderKeepUnreadableLinesAndDropTheCopies) {
  testing::WebSearchShell app;
  const auto first = app.ok("save_search_history", answer("one"))["id"].get<std::string>();
  const auto second = app.ok("save_search_history", answer("two"))["id"].get<std::string>();
  const auto third = app.ok("save_search_history", answer("three"))["id"].get<std::string>();
  {
    std::ofstream(app.index(), std::ios::app) << "{damaged line\n";
  }
  // Three saves within one second list in save order: the listing's sort is stable.
  const auto before = listed_ids(app);
  ASSERT_EQ(before.size(), 3U);

  EXPECT_EQ(app.ok("delete_search_entry", {{"id", "not-there"}}), json());
  EXPECT_EQ(app.ok("delete_search_entry", {{"id", second}}), json());
  EXPECT_FALSE(fs::exists(app.reports() / (second + ".md")));
  EXPECT_TRUE(fs::exists(app.reports() / (first + ".md")));
  auto text = testing::read_file(app.index());
  EXPECT_LT(text.find(first), text.find(third));
  EXPECT_EQ(text.find(second), std::string::npos);
  EXPECT_TRUE(text.ends_with("{damaged line\n")) << text;

  EXPECT_EQ(app.ok("delete_search_entries", {{"ids", {first, first, "nope"}}}), 1);
  EXPECT_EQ(app.ok("delete_search_entries", {{"ids", json::array()}}), 0);
  EXPECT_EQ(listed_ids(app), std::vector<std::string>{third});

  EXPECT_EQ(app.ok("clear_search_history"), json());
  EXPECT_EQ(app.ok("list_search_history"), json::array());
  EXPECT_FALSE(fs::exists(app.reports() / (third + ".md")));
  EXPECT_EQ(testing::read_file(app.index()), "{damaged line\n");
  EXPECT_TRUE(fs::is_empty(app.reports()));
}

// A rewrite writes each kept record as it decodes: a key it does not know is lost, an array form
// becomes an object.
TEST(SearchHistory, ARewriteDropsKeysItDoesNotKnow) {
  testing::WebSearchShell app;
  std::string extra = line("keep", "2026-01-01T00:00:00Z");
  ASSERT_EQ(extra.back(), '}');
  extra.insert(extra.size() - 1, R"(,"extra":{"a":1})");
  write_index(app, extra + "\n" + line("gone", "2026-01-02T00:00:00Z") + "\n");
  EXPECT_EQ(app.ok("delete_search_entry", {{"id", "gone"}}), json());
  const auto text = testing::read_file(app.index());
  ASSERT_TRUE(text.ends_with("}\n")) << text;
  EXPECT_EQ(text.find("extra"), std::string::npos) << text;
  EXPECT_EQ(json::parse(text), json::parse(line("keep", "2026-01-01T00:00:00Z")));
}

TEST(SearchHistory, AnIdThatIsNoPlainNameRemovesNoFileOutsideTheReports) {
  testing::WebSearchShell app;
  const auto outside = app.history() / "keep.md";
  write_index(app, line("../keep", "2026-01-01T00:00:00Z") + "\n" + line("../../index.jsonl", "2026-01-01T00:00:00Z") + "\n");
  std::ofstream(outside) << "mine";
  EXPECT_EQ(app.ok("clear_search_history"), json());
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(testing::read_file(app.index()), "");
}

TEST(SearchHistory, AnIndexThatCannotBeReadIsNeverRewritten) {
  testing::WebSearchShell app;
  const std::string bytes = line("a", "2026-01-01T00:00:00Z") + "\n\xff\xfe\n";
  write_index(app, bytes);
  EXPECT_EQ(app.ok("list_search_history"), json::array());
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"delete_search_entry", {{"id", "a"}}}, {"delete_search_entries", {{"ids", {"a"}}}}, {"clear_search_history", json::object()}}) {
    EXPECT_TRUE(app.refused(command, args).starts_with("Failed to read index: ")) << command;
  }
  EXPECT_EQ(testing::read_file(app.index()), bytes);
}

TEST(SearchHistory, SaveSucceedsWithoutItsMarkdownCopyAndFailsWithoutItsIndex) {
  testing::WebSearchShell app;
  fs::create_directories(app.history());
  std::ofstream(app.reports()) << "a file where the folder belongs";
  const auto saved = app.ok("save_search_history", answer("q"));
  EXPECT_EQ(listed_ids(app), std::vector<std::string>{saved["id"].get<std::string>()});

  fs::remove(app.index());
  fs::create_directory(app.index());  // an index that cannot be opened
  EXPECT_TRUE(app.refused("save_search_history", answer("q")).starts_with("Failed to open index: "));
}

TEST(SearchHistory, ArgumentsTheDispatchRefuses) {
  testing::WebSearchShell app;
  auto negative = answer("q");
  negative["inputTokens"] = -1;
  EXPECT_TRUE(app.refused("save_search_history", negative).starts_with("invalid args `inputTokens`"));
  auto large = answer("q");
  large["outputTokens"] = 4294967296LL;
  EXPECT_TRUE(app.refused("save_search_history", large).starts_with("invalid args `outputTokens`"));
  auto missing = answer("q");
  missing.erase("citations");
  EXPECT_TRUE(app.refused("save_search_history", missing).starts_with("invalid args `citations`"));
  EXPECT_FALSE(fs::exists(app.index()));
}

TEST(SearchHistory, ConcurrentSavesAndDeletesLoseNothing) {
  testing::WebSearchShell app;
  std::vector<std::string> doomed;
  for (int i = 0; i < 10; ++i) doomed.push_back(app.ok("save_search_history", answer("doomed"))["id"]);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&app] {
      for (int i = 0; i < 10; ++i) app.ok("save_search_history", answer("kept"));
    });
  }
  threads.emplace_back([&app, &doomed] {
    for (const auto& id : doomed) app.ok("delete_search_entry", {{"id", id}});
  });
  for (auto& thread : threads) thread.join();
  const auto listed = app.ok("list_search_history");
  ASSERT_EQ(listed.size(), 40U);
  for (const auto& entry : listed) EXPECT_EQ(entry["query"], "kept");
}

TEST(SearchHistory, ExportWritesTheMarkdownOnlyToACheckedPath) {
  testing::WebSearchShell app;
  const auto target = app.data().path() / "out.md";
  auto args = answer("exported", "news");
  args["citations"] = json::array();
  args["path"] = target.string();
  EXPECT_EQ(app.ok("export_search_md", args), json());
  const auto text = testing::read_file(target);
  EXPECT_TRUE(text.starts_with("# exported\n\n> **news** search | grok-4 | 20")) << text;
  EXPECT_TRUE(text.ends_with("\n\n---\n\n**Paris** is the capital.\n\n---\n\n*10 input / 20 output tokens*\n")) << text;
  EXPECT_FALSE(fs::exists(app.history() / "index.jsonl"));  // the store is not touched

  const std::pair<std::string, std::string> refused[] = {
      {"relative.md", "Failed to write: the path must be absolute"},
      {(app.data().path() / "missing" / "x.md").string(), "Failed to write: No such file or directory"},
      {app.data().path().string() + "/tmp", "Failed to write: Is a directory"},
      {app.data().path().string() + "/..", "Failed to write: the path names no file"},
  };
  for (const auto& [path, error] : refused) {
    args["path"] = path;
    EXPECT_EQ(app.refused("export_search_md", args), error) << path;
  }
}

}  // namespace
}  // namespace kestrune::commands::web_search
