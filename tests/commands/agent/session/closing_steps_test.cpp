// The end of a completed run: the order of the closing steps, the conversation saved in a
// knowledge store in memory, the re-index of edited files into a project graph in the engine in
// memory (with a stand-in for the code graph's own queries) and the cloud auto-sync decision.
#include <algorithm>
#include <future>

#include "commands/agent/session/after_run_index.h"
#include "commands/agent/session/agent_session_fixture.h"
#include "commands/agent/session/closing_steps.h"
#include "commands/agent/session/conversation_persist.h"
#include "db/cloud.h"
#include "db/projects.h"
#include "db/query.h"
#include "fakes/embedding_server.h"
#include "knowledge/conversations.h"
#include "knowledge/session_log.h"
#include "knowledge/store.h"

namespace kestrune::commands::agent::session::testing {
namespace {

class RunEnd : public AgentSession {
 protected:
  static void SetUpTestSuite() {
    AgentSession::SetUpTestSuite();
    if (store_) return;
    auto opened = knowledge::KnowledgeStore::open(":memory:");
    ASSERT_TRUE(opened) << opened.error();
    store_ = std::make_shared<knowledge::KnowledgeStoreHandle>(std::move(*opened));
    app_->shell->app().manage(store_);
  }
  void TearDown() override {
    set_closing_steps(default_closing_steps());
    set_code_graph_queries({});
    set_auto_sync_task({});
    app_->state->cloud_db->write([](std::shared_ptr<db::CloudState>& slot) { slot.reset(); });
    AgentSession::TearDown();
  }
  std::vector<std::string> progress() {
    std::vector<std::string> phases;
    for (auto& event : events_named("graph-embed-progress")) phases.push_back(json::parse(event.payload_json)["phase"]);
    return phases;
  }
  void register_project(const std::string& name, const std::string& path) {
    auto guard = handle_->lock();
    auto done = db::db_upsert_project(*guard, name, path, std::nullopt);
    ASSERT_TRUE(done) << done.error();
  }
  // The code graph's queries as the engine answers them, until that area installs its own.
  CodeGraphQueries graph_queries(std::vector<std::string>* stored) {
    CodeGraphQueries queries;
    queries.get_stats = [](db::surreal::Client& client) -> std::expected<json, std::string> {
      auto rows = db::db_query(client, "SELECT count() AS functions FROM code_function GROUP ALL;");
      if (!rows) return std::unexpected(rows.error());
      return rows->empty() ? json{{"functions", 0}} : (*rows)[0];
    };
    queries.get_unembedded = [](db::surreal::Client& client, std::size_t limit)
        -> std::expected<std::vector<json>, std::string> {
      return db::db_query(client, "SELECT meta::id(id) AS id, name, file, code FROM code_function WHERE embedding IS NONE LIMIT " +
                                      std::to_string(limit) + ";");
    };
    queries.store_embeddings = [stored](db::surreal::Client&, std::vector<std::pair<std::string, db::Embedding>> pairs)
        -> std::expected<void, std::string> {
      for (auto& [id, vector] : pairs) stored->push_back(id + ":" + std::to_string(vector.size()));
      return {};
    };
    return queries;
  }

  static inline std::shared_ptr<knowledge::KnowledgeStoreHandle> store_;
};

TEST_F(RunEnd, StepsRunInOrderAfterTheSessionEndHooks) {
  std::vector<std::string> order;
  std::set<std::string> edited;
  session::ClosingSteps steps;
  steps.persist_conversation = [&](shell::AppHandle&, const std::string&, const std::string&, const std::string&,
                                   const std::vector<AgentChatMessage>&, bool) {
    order.push_back(std::filesystem::exists(home_ / "proj" / "ended") ? "persist after hook" : "persist");
  };
  steps.reindex_edited_files = [&](const std::string&, shell::AppHandle&, const std::set<std::string>& files) {
    order.push_back("reindex");
    edited = files;
  };
  steps.start_project_auto_sync = [&](shell::AppHandle&, const std::string&) { order.push_back("sync"); };
  set_closing_steps(steps);
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(completed_response(
                "r1", json::array({call_item("c1", "write_file", {{"path", project_ + "/notes.txt"}, {"content", "x"}})})))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("ok")})))})});
  auto request = base_request();
  request["incognito"] = true;
  request["hooks"] = json::array({{{"name", "end"},
                                   {"enabled", true},
                                   {"trigger", "session_end"},
                                   {"action", {{"type", "command"}, {"command", "touch ended"}}}}});
  run_request(request);
  EXPECT_EQ(order, (std::vector<std::string>{"persist after hook", "reindex", "sync"}));
  // Written one call at a time, the file is still re-indexed, relative to the project.
  EXPECT_EQ(edited, (std::set<std::string>{"notes.txt"}));
}

// Each step's text goes into the session log as the model wrote it in that step, cut to 300
// bytes; the run's end adds no entry of its own.
TEST_F(RunEnd, TheSessionLogHoldsEveryStepsTextAndNoClosingEntry) {
  set_closing_steps(session::ClosingSteps{});
  const std::string long_text(400, 'a');
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(completed_response(
                "r1", json::array({text_item("Reading it."), call_item("c1", "read_file", {{"path", "missing.txt"}})})))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item(long_text)})))})});
  auto request = base_request();
  request["sessionId"] = "steps-log";
  run_request(request);
  std::vector<knowledge::LogEntry> entries;
  for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(project_) / "logs" / "agent-sessions")) {
    if (!file.path().filename().string().starts_with("session-steps-log-")) continue;
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);)
      if (auto entry = knowledge::decode_log_entry(line)) entries.push_back(std::move(*entry));
  }
  std::vector<std::string> kinds;
  for (const auto& entry : entries) kinds.push_back(json::parse(records::to_text(entry.type)).get<std::string>());
  EXPECT_EQ(kinds, (std::vector<std::string>{"session_start", "user_message", "tool_call", "tool_result",
                                             "assistant_message", "assistant_message"}));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[4].final_message, "Reading it.");
  EXPECT_EQ(entries[4].turn, 0u);
  EXPECT_EQ(entries[5].final_message, std::string(300, 'a') + "... [truncated]");
  EXPECT_EQ(entries[5].turn, 1u);
}

TEST_F(RunEnd, ACancelledRunSkipsEveryClosingStep) {
  bool persisted = false;
  session::ClosingSteps steps;
  steps.persist_conversation = [&](auto&&...) { persisted = true; };
  set_closing_steps(steps);
  auto settings = run_settings();
  settings.approval_timeout = 20s;
  set_run_settings(settings);
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(completed_response(
                "r1", json::array({call_item("c1", "execute_command", {{"command", "ls"}})})))})});
  auto request = base_request();
  request["hooks"] = json::array({{{"name", "end"},
                                   {"enabled", true},
                                   {"trigger", "session_end"},
                                   {"action", {{"type", "command"}, {"command", "touch ended"}}}}});
  auto running = std::async(std::launch::async, [&] { return run_request(request); });
  // The flag is read when the next iteration starts: set it while the user is being asked.
  ASSERT_TRUE(app_->shell->wait_for_event("agent-permission-request", 20s));
  app_->state->generation_cancelled->store(true);
  auto reply = invoke("agent_permission_response",
                      {{"response", {{"requestId", "perm-c1-0"}, {"approved", true}, {"remember", false}}}});
  EXPECT_TRUE(reply.ok) << reply.json;
  auto answer = running.get();
  EXPECT_EQ(answer["finalContent"], "Agent stopped by user.");
  EXPECT_FALSE(persisted);
  EXPECT_FALSE(std::filesystem::exists(home_ / "proj" / "ended"));
}

TEST_F(RunEnd, TheConversationIsSavedOnceWhateverTheNumberOfSaves) {
  std::vector<AgentChatMessage> history{{"user", "fix the bug", std::nullopt, std::nullopt, std::nullopt},
                                        {"assistant", "done", std::nullopt, std::nullopt, std::nullopt}};
  persist_conversation(app_->shell->app(), "conv-1", "grok-4", history, project_, false);
  history.push_back({"assistant", "more", std::nullopt, std::nullopt, std::nullopt});
  persist_conversation(app_->shell->app(), "conv-1", "grok-4", history, project_, true);
  auto locked = store_->lock();
  auto conversation = knowledge::get_conversation(*locked, "conv-1");
  ASSERT_TRUE(conversation) << conversation.error();
  EXPECT_EQ(conversation->title, "fix the bug");
  EXPECT_EQ(conversation->project, "proj");
  EXPECT_EQ(conversation->provider, "xai");
  EXPECT_EQ(conversation->source, "agent");
  EXPECT_TRUE(conversation->incognito);
  auto messages = knowledge::get_messages(*locked, "conv-1");
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 3U);
  EXPECT_EQ((*messages)[2].content, "more");
}

TEST_F(RunEnd, EditedFilesGoBackIntoTheGraphAndAreEmbedded) {
  fakes::FakeServer embedder;
  fakes::serve_embeddings(embedder, fakes::embedding_answer({{0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}}));
  std::filesystem::create_directories(home_ / "proj" / "src");
  std::ofstream(home_ / "proj" / "src" / "a.py") << "def one():\n    return two()\n\ndef two():\n    return 2\n";
  std::ofstream(home_ / "proj" / "notes.txt") << "plain";
  std::ofstream(home_ / "secret.py") << "def leak():\n    pass\n";
  register_project("proj", project_);
  {
    auto guard = handle_->lock();
    ASSERT_TRUE(db::db_use_project_namespace(*guard, "proj"));
    ASSERT_TRUE(db::db_query(*guard->registry, "DELETE code_function; CREATE code_function SET name = 'old', file = 'src/a.py', qualified_id = 'src/a.py::old', line_start = 1, line_end = 2;"));
    // A function of another file, stored without its code, waits for its vector too.
    ASSERT_TRUE(db::db_query(*guard->registry, "CREATE code_function SET name = 'kept', file = 'lib.py', qualified_id = 'lib.py::kept', line_start = 1, line_end = 2;"));
  }
  std::vector<std::string> stored;
  set_code_graph_queries(graph_queries(&stored));
  db::EmbeddingConfig embeddings;
  embeddings.server_url = embedder.base_url();
  reindex_edited_files(project_, app_->shell->app(), {"src/a.py", "notes.txt", "../secret.py", "gone.py"}, embeddings);
  const auto posted = embedder.requests_to("POST", "/embed");
  ASSERT_EQ(posted.size(), 1U);
  const auto texts = json::parse(posted[0].body)["text"];
  // A function without code is embedded as one with empty code: its line break stays.
  EXPECT_NE(std::find(texts.begin(), texts.end(), json("function kept in lib.py\n")), texts.end()) << texts.dump();
  json names;
  {
    auto guard = handle_->lock();
    ASSERT_TRUE(db::db_use_project_namespace(*guard, "proj"));
    auto rows = db::db_query(*guard->registry, "SELECT VALUE name FROM code_function ORDER BY name;");
    ASSERT_TRUE(rows) << rows.error();
    names = *rows;
  }
  EXPECT_EQ(names, json::parse(R"(["kept","one","two"])"));
  EXPECT_EQ(progress(), (std::vector<std::string>{"auto-generating", "auto-complete"}));
  auto done = json::parse(events_named("graph-embed-progress")[1].payload_json);
  EXPECT_EQ(done["total_embedded"], done["total_to_embed"]);
  EXPECT_EQ(stored.size(), 3U);
}

TEST_F(RunEnd, TheReindexLeavesUnknownProjectsAloneAndReportsAMissingEmbedder) {
  std::ofstream(home_ / "proj" / "a.py") << "def one():\n    return 1\n";
  std::vector<std::string> stored;
  set_code_graph_queries(graph_queries(&stored));
  register_project("proj-slash", project_ + "/");
  reindex_edited_files(project_, app_->shell->app(), {"a.py"});
  EXPECT_TRUE(progress().empty());

  register_project("proj", project_);
  {
    auto guard = handle_->lock();
    ASSERT_TRUE(db::db_use_project_namespace(*guard, "proj"));
    ASSERT_TRUE(db::db_query(*guard->registry, "DELETE code_function; CREATE code_function SET name = 'x', file = 'x.py', qualified_id = 'x.py::x', line_start = 1, line_end = 2;"));
  }
  db::EmbeddingConfig down;
  down.server_url = "http://127.0.0.1:9";
  down.cli_path = "/nonexistent/embedder";
  reindex_edited_files(project_, app_->shell->app(), {"a.py"}, down);
  EXPECT_EQ(progress(), (std::vector<std::string>{"auto-generating", "auto-skipped"}));
  EXPECT_TRUE(stored.empty());
}

TEST_F(RunEnd, AutoSyncStartsOnlyForAListedProjectByWholeFolder) {
  std::vector<std::string> synced;
  set_auto_sync_task([&](shell::AppHandle&, std::string name, bool embeddings) {
    synced.push_back(name + (embeddings ? "+e" : ""));
  });
  auto client = [&] {
    auto guard = handle_->lock();
    return guard->memory;
  }();
  app_->state->cloud_db->write([&](std::shared_ptr<db::CloudState>& slot) {
    slot = std::make_shared<db::CloudState>();
    slot->config = db::CloudConfig{"wss://cloud.test", "token", {"app"}, true};
    slot->client = client;
  });
  register_project("other", "/elsewhere/other");
  register_project("app", project_);
  auto_sync_after_session(app_->shell->app(), project_ + "2");
  EXPECT_TRUE(synced.empty());
  auto_sync_after_session(app_->shell->app(), project_ + "/sub");
  EXPECT_EQ(synced, (std::vector<std::string>{"app+e"}));
  app_->state->cloud_db->write([&](std::shared_ptr<db::CloudState>& slot) { slot->config->sync_projects = {"nope"}; });
  auto_sync_after_session(app_->shell->app(), project_);
  EXPECT_EQ(synced.size(), 1U);
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
