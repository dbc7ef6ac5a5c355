#pragma once
// The research pipeline's commands in a headless shell with its own session store, the provider
// and Brave addresses aimed at loopback fakes, the maker's client on demand, and a recorded
// pause in place of the workers' stagger.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "commands/area_shell.h"
#include "commands/usage/price_lookup.h"
#include "db/open.h"
#include "db/query.h"
#include "pricing/model_cost.h"
#include "commands/research_pipeline/pipeline_settings.h"
#include "commands/research_pipeline/pipeline_store.h"
#include "commands/research_pipeline/research_pipeline_command_table.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "support/temp_folder.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::commands::research_pipeline {

using nlohmann::json;

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

// Provider answers in the two wire formats the local run speaks.
struct ToolCall {
  std::string name;
  json arguments;
};
inline json model_text(std::string_view provider, const std::string& text, int in = 1000, int out = 200) {
  if (provider == "anthropic")
    return {{"content", {{{"type", "text"}, {"text", text}}}},
            {"stop_reason", "end_turn"},
            {"usage", {{"input_tokens", in}, {"output_tokens", out}}}};
  return {{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}},
          {"usage", {{"prompt_tokens", in}, {"completion_tokens", out}}}};
}
inline json model_tools(std::string_view provider, const std::vector<ToolCall>& calls) {
  json blocks = json::array();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string id = "call-" + std::to_string(i);
    if (provider == "anthropic") {
      blocks.push_back({{"type", "tool_use"}, {"id", id}, {"name", calls[i].name}, {"input", calls[i].arguments}});
    } else {
      blocks.push_back({{"id", id},
                        {"type", "function"},
                        {"function", {{"name", calls[i].name}, {"arguments", calls[i].arguments.dump()}}}});
    }
  }
  if (provider == "anthropic")
    return {{"content", blocks}, {"stop_reason", "tool_use"}, {"usage", {{"input_tokens", 500}, {"output_tokens", 50}}}};
  return {{"choices", {{{"message", {{"role", "assistant"}, {"content", nullptr}, {"tool_calls", blocks}}}}}},
          {"usage", {{"prompt_tokens", 500}, {"completion_tokens", 50}}}};
}
inline std::string model_path(std::string_view provider) {
  return provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions";
}

// The maker's chat reply with its text blocks.
inline std::string maker_reply(const std::string& text) {
  return json{{"id", "r1"},
              {"model", "served"},
              {"content", {{{"type", "text"}, {"text", text}}}},
              {"usage", {{"input_tokens", 1000}, {"output_tokens", 100}, {"cost_ticks", 0}}},
              {"stop_reason", "end_turn"}}
      .dump();
}
inline constexpr const char* kMakerChat = "/tai/v1/chat";

class PipelineTest : public ::testing::Test {
 protected:
  // The engine in memory the runs book their usage rows in, one for the whole test program.
  static const std::shared_ptr<db::DatabaseHandle>& usage_store() {
    static const std::shared_ptr<db::DatabaseHandle> handle = [] {
      auto database = db::db_connect_memory();
      EXPECT_TRUE(database) << database.error();
      if (!database) return std::shared_ptr<db::DatabaseHandle>();
      auto made = std::make_shared<db::DatabaseHandle>(std::move(*database));
      EXPECT_TRUE(db::set_global_db(made));
      return made;
    }();
    return handle;
  }
  // Rows of the usage table once every booked row is written.
  static json usage_rows(std::string_view statement) {
    runtime::wait_idle();
    if (!usage_store()) return json::array();
    usage_store()->background_writes().wait();
    auto guard = usage_store()->lock();
    auto found = db::db_query(*guard->memory, statement);
    EXPECT_TRUE(found) << found.error();
    return found ? json(*found) : json::array();
  }

  void SetUp() override {
    commands::usage::set_price_lookup(&pricing::compute_model_cost);
    (void)usage_rows("DELETE usage;");
    store_ = std::make_shared<PipelineStore>();
    shell_ = testing::make_area_shell({kCommands}, [this](shell::AppHandle& app) { app.manage(store_); });
    auto& state = *shell_.state;
    state.anthropic_api_key->set("anthropic-key");
    state.xai_api_key->set("xai-key");
    state.brave_search_api_key->set("brave-key");
    state.use_trellion->set(false);
    state.trellion_client->set(nullptr);
    set_pipeline_endpoints({model_.base_url(), model_.base_url(), brave_.base_url()});
    PipelineSettings settings;
    settings.pause = [this](std::chrono::milliseconds wait, std::stop_token stop) {
      std::lock_guard lock(mutex_);
      pauses_.push_back(wait.count());
      return !stop.stop_requested();
    };
    set_pipeline_settings(settings);
    project_ = std::filesystem::canonical(folder_.path()).string();
  }
  void TearDown() override {
    runtime::wait_idle();
    set_pipeline_settings({});
    set_pipeline_endpoints({});
  }

  void use_managed_service() {
    ::trellion::sdk::ClientConfig config;
    config.api_key = "tai-key";
    config.base_url = maker_.base_url();
    ::trellion::sdk::ClientHooks hooks;
    hooks.write_line = [](std::string_view) {};
    hooks.wait = [](std::chrono::milliseconds) {};
    auto client = ::trellion::sdk::make_trellion_client(config, hooks);
    ASSERT_TRUE(client);
    shell_.state->tai_api_key->set("tai-key");
    shell_.state->use_trellion->set(true);
    shell_.state->trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(std::move(*client)));
  }

  shell::Reply call(std::string_view command, json payload) { return shell_.invoke(command, std::move(payload)); }
  json answer(std::string_view command, json payload) {
    auto reply = call(command, std::move(payload));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  std::string failure(std::string_view command, json payload) {
    auto reply = call(command, std::move(payload));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    auto parsed = json::parse(reply.json);
    return parsed.is_string() ? parsed.get<std::string>() : reply.json;
  }
  // Creates a session and waits for its run to end.
  json create_and_finish(json request) {
    json created = answer("research_pipeline_create", {{"request", std::move(request)}});
    runtime::wait_idle();
    return created;
  }
  json request(std::string provider = "anthropic", std::uint64_t workers = 2) const {
    return {{"prompt", "Lighthouse lenses"},
            {"sandboxPath", project_},
            {"provider", provider},
            {"searchModel", "search-model"},
            {"synthesisModel", "synthesis-model"},
            {"numWorkers", workers}};
  }
  // The pipeline's events as (name, payload).
  std::vector<std::pair<std::string, json>> events() const {
    std::vector<std::pair<std::string, json>> found;
    for (const auto& event : shell_.shell->events())
      if (event.name.starts_with("research-pipeline-")) found.emplace_back(event.name, json::parse(event.payload_json));
    return found;
  }
  std::vector<json> bodies(const fakes::FakeServer& server, const std::string& path) const {
    std::vector<json> found;
    for (const auto& sent : server.requests_to("POST", path)) found.push_back(json::parse(sent.body));
    return found;
  }
  std::string folder_of(const std::string& id) const { return project_ + "/.kestrune/research/" + id; }
  std::vector<std::int64_t> pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  void insert_session(PipelineSession session) {
    if (session.sandbox_path.empty()) session.sandbox_path = project_;
    store_->insert(session);
  }

  testing::TempFolder folder_;
  std::string project_;
  fakes::FakeServer model_;
  fakes::FakeServer brave_;
  fakes::FakeServer maker_;
  std::shared_ptr<PipelineStore> store_;
  testing::AreaShell shell_;
  std::mutex mutex_;
  std::vector<std::int64_t> pauses_;
};

}  // namespace kestrune::commands::research_pipeline
