// Each road's first request as a user's run sends it: every tool the Agent page offers (no choice
// made, the trading and website groups of connected accounts too) and three real MCP servers,
// against fakes that check the request as the service does. A service that would refuse the
// request fails the test with its own refusal.

#include <set>

#include "app/extension_links.h"
#include "commands/agent/session/local_mcp_fixture.h"
#include "commands/agent/session/session_prompt.h"
#include "commands/permissions/tool_guards.h"
#include "commands/agent/session/road_replies.h"
#include "model_catalogue/catalogue.h"
#include "providers/provider_settings.h"

namespace kestrune::commands::agent::session::testing {
namespace {

// The names a request offers its model, whichever form the road writes its tools in.
std::vector<std::string> offered_names(const json& body) {
  std::vector<std::string> names;
  for (const auto& tool : body.value("tools", json::array())) {
    if (tool.contains("name")) names.push_back(tool["name"]);
    if (tool.contains("function")) names.push_back(tool["function"].value("name", ""));
    for (const char* list : {"functionDeclarations", "function_declarations"}) {
      for (const auto& declaration : tool.value(list, json::array())) names.push_back(declaration.value("name", ""));
    }
  }
  return names;
}

std::string refusals_text(const fakes::FakeServer& fake) {
  std::string text;
  for (const auto& refused : fake.refusals()) {
    text += "\n" + refused.request.method + " " + refused.request.path + " refused with " +
            std::to_string(refused.reply.status) + ": " + refused.reply.body;
  }
  return text;
}

// The tools of the three npm servers, as their tools/list gives them.
constexpr std::size_t kServerTools = 13 + 14 + 9;
// The app's own tools a run with both accounts connected offers: the catalogue with the
// extension maker, the task board, trading, Cloudflare Pages, crypto prices, browser and search.
constexpr std::size_t kOwnTools = 58 + 5 + 11 + 8 + 2 + 13;

class RoadFirstRequest : public LocalMcp, public ::testing::WithParamInterface<Road> {
 protected:
  void SetUp() override {
    LocalMcp::SetUp();
    if (GetParam().key) (app_->state.get()->*GetParam().key)->set("provider-key");
    // Connected accounts add their tool groups to every run.
    auto& state = *app_->state;
    state.alpaca_api_key->set("alpaca-key");
    state.alpaca_api_secret->set("alpaca-secret");
    state.cloudflare_api_token->set("cloudflare-token");
    state.cloudflare_account_id->set("cloudflare-account");
    // Long enough for the npm servers to start on a machine busy with the rest of the suite.
    local_mcp::set_reply_line_timeout(30s);
  }
  void TearDown() override {
    auto& state = *app_->state;
    for (auto* slot : {&state.alpaca_api_key, &state.alpaca_api_secret, &state.cloudflare_api_token,
                       &state.cloudflare_account_id}) {
      (*slot)->set(std::nullopt);
    }
    LocalMcp::TearDown();
  }

  // The three servers under the names the user gave them.
  json servers(const std::string& everything, const std::string& filesystem, const std::string& memory) const {
    return json::array({{{"name", everything}, {"command", "node"}, {"args", {kEverything, "stdio"}}},
                        {{"name", filesystem}, {"command", "node"}, {"args", {kFilesystem, project_}}},
                        {{"name", memory},
                         {"command", "node"},
                         {"args", {kMemory}},
                         {"env", {{"MEMORY_FILE_PATH", (home_ / "memory.jsonl").string()}}}}});
  }

  // Runs the page's request on the road and returns the first request the service took.
  json first_request(const json& local_servers) {
    const auto& road = GetParam();
    fake_.on("POST", road.path, road.reply(std::nullopt, 1));
    auto request = base_request("list the files");
    request["model"] = road.model;
    request["localMcpServers"] = local_servers;
    auto reply = invoke("agent_run", {{"request", request}});
    EXPECT_TRUE(reply.ok) << reply.json << refusals_text(fake_);
    EXPECT_TRUE(fake_.refusals().empty()) << refusals_text(fake_);
    EXPECT_TRUE(events_named("agent-error").empty()) << events_named("agent-error")[0].payload_json;
    auto sent = fake_.requests_to("POST", road.path);
    if (sent.empty()) {
      ADD_FAILURE() << "no request reached " << road.path;
      return json::object();
    }
    return json::parse(sent[0].body);
  }

  // OpenAI takes at most 128 tools in one request: a run offering more is told so, with what
  // brings how many, and sends nothing.
  bool over_the_services_limit() const { return std::string_view(GetParam().name) == "gpt"; }
  void expect_told_before_sending(const json& local_servers, const std::vector<std::string>& servers) {
    const auto& road = GetParam();
    fake_.on("POST", road.path, road.reply(std::nullopt, 1));
    auto request = base_request("list the files");
    request["model"] = road.model;
    request["localMcpServers"] = local_servers;
    auto reply = invoke("agent_run", {{"request", request}});
    EXPECT_FALSE(reply.ok);
    const std::string lead = "This run offers " + std::to_string(kOwnTools + kServerTools) +
                             " tools and OpenAI takes at most 128 in one request, so nothing was sent. They come from: "
                             "the app's own tools 58, the task board 5, the trading extension 11, the Cloudflare Pages "
                             "extension 8, crypto prices 2, browser and web search 13, ";
    EXPECT_NE(reply.json.find(lead), std::string::npos) << reply.json;
    for (const auto& server : servers) EXPECT_NE(reply.json.find(server), std::string::npos) << server << reply.json;
    EXPECT_NE(reply.json.find("Turn off " + std::to_string(kOwnTools + kServerTools - 128) + " tools or more"),
              std::string::npos) << reply.json;
    EXPECT_TRUE(fake_.requests_to("POST", road.path).empty());
    EXPECT_TRUE(fake_.refusals().empty()) << refusals_text(fake_);
  }
};

TEST_P(RoadFirstRequest, EveryToolAndThreeServersAreTakenAsTheServiceReadsThem) {
  if (over_the_services_limit()) {
    return expect_told_before_sending(servers("everything", "filesystem", "memory"),
                                      {"MCP server 'everything' 13", "MCP server 'filesystem' 14", "MCP server 'memory' 9"});
  }
  const auto names = offered_names(first_request(servers("everything", "filesystem", "memory")));
  std::size_t local = 0;
  for (const auto& name : names) local += name.starts_with("lmcp_");
  EXPECT_EQ(local, kServerTools);
  // The catalogue's own tools, the task board's and the accounts' groups are there beside them.
  for (const char* name : {"execute_command", "move_to_trash", "render_visualization", "search_collection"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_GT(names.size(), local + 50);
}

// Server names as a user types them on the Agent page: a blank, a scope with a slash, letters
// outside ASCII and forty characters. Every tool is still offered, each under its own name.
TEST_P(RoadFirstRequest, ServerNamesAsTypedAreTakenToo) {
  const std::string forty = "Everything für alle, mit vierzig Zeichen";
  ASSERT_EQ(forty.size(), 41U);  // forty characters, one of them two bytes
  if (over_the_services_limit()) {
    return expect_told_before_sending(servers(forty, "@modelcontextprotocol/server-filesystem", "my memory"),
                                      {"MCP server '" + forty + "' 13",
                                       "MCP server '@modelcontextprotocol/server-filesystem' 14", "MCP server 'my memory' 9"});
  }
  const auto names = offered_names(first_request(servers(forty, "@modelcontextprotocol/server-filesystem", "my memory")));
  std::set<std::string> local;
  for (const auto& name : names) {
    if (name.starts_with("lmcp_")) local.insert(name);
  }
  EXPECT_EQ(local.size(), kServerTools);
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadFirstRequest, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// Two of the servers keep the GPT road's list within OpenAI's 128: every tool goes out and the
// service takes it.
class WithinOpenAisLimit : public RoadFirstRequest {};

TEST_P(WithinOpenAisLimit, TwoServersAreTakenAsTheServiceReadsThem) {
  json two = servers("everything", "filesystem", "memory");
  two.erase(0);
  const auto names = offered_names(first_request(two));
  EXPECT_EQ(names.size(), kOwnTools + 14 + 9);
  EXPECT_LE(names.size(), 128U);
}

INSTANTIATE_TEST_SUITE_P(Gpt, WithinOpenAisLimit, ::testing::Values(kRoads[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// The Gemini road where the address is Google's own: the run's first request makes the context
// cache, and the turns then name it.
class CachedGeminiFirstRequest : public RoadFirstRequest {
 protected:
  void SetUp() override {
    RoadFirstRequest::SetUp();
    auto settings = providers::provider_settings();
    settings.gemini_api_host = "127.0.0.1";
    settings.google_api_domain = "127.0.0.1";
    providers::set_provider_settings(settings);
    fake_.on("POST", "/v1beta/cachedContents",
             fakes::Reply::json(200, R"({"name":"cachedContents/run","usageMetadata":{"totalTokenCount":40000}})"));
    fake_.on("DELETE", "/v1beta/cachedContents/run", fakes::Reply::json(200, "{}"));
  }
  void TearDown() override {
    providers::set_provider_settings(providers::ProviderSettings::from_environment());
    RoadFirstRequest::TearDown();
  }
};

TEST_P(CachedGeminiFirstRequest, TheCacheAndTheTurnsAreTaken) {
  const json turn = first_request(servers("everything", "filesystem", "memory"));
  const auto made = fake_.requests_to("POST", "/v1beta/cachedContents");
  ASSERT_EQ(made.size(), 1U);
  std::size_t local = 0;
  for (const auto& name : offered_names(json::parse(made[0].body))) local += name.starts_with("lmcp_");
  EXPECT_EQ(local, kServerTools);
  EXPECT_EQ(turn.value("cachedContent", ""), "cachedContents/run");
}

INSTANTIATE_TEST_SUITE_P(Gemini, CachedGeminiFirstRequest, ::testing::Values(kRoads[3]),
                         [](const auto& info) { return std::string(info.param.name); });

// The Chat Completions answer of Vertex's partner models: the text "done".
fakes::Reply chat_completions_reply(const std::optional<ModelCall>&, int) {
  const json message = {{"role", "assistant"}, {"content", "done"}};
  return fakes::Reply::json(200, json({{"choices", json::array({{{"message", message}}})},
                                       {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}})
                                     .dump());
}

// Every road a run's tools go out on, each with what sends the run there.
enum class Setup { plain, gemini_cache, deepseek, vertex };
struct ExtensionRoad {
  const char* name;
  std::string model;
  std::string path;
  runtime::TextSlot state::AppState::*key;  // null: the xAI key the fixture sets
  fakes::Reply (*reply)(const std::optional<ModelCall>&, int);
  Setup setup;
};
void PrintTo(const ExtensionRoad& road, std::ostream* out) { *out << road.name; }

// Each road's model is its provider's agent model in the catalogue.
std::string agent_model(model_catalogue::Provider provider) {
  return std::string(model_catalogue::pick(provider, model_catalogue::Role::reasoning));
}
std::string gemini_path(const std::string& model) { return "/v1beta/models/" + model + ":streamGenerateContent"; }

const std::vector<ExtensionRoad> kExtensionRoads = {
    {"xai", agent_model(model_catalogue::Provider::xai), "/v1/responses", nullptr, &xai_reply, Setup::plain},
    {"claude", agent_model(model_catalogue::Provider::anthropic), "/v1/messages", &state::AppState::anthropic_api_key,
     &anthropic_reply, Setup::plain},
    {"deepseek", agent_model(model_catalogue::Provider::deepseek), "/v1/messages", &state::AppState::deepseek_api_key,
     &anthropic_reply, Setup::deepseek},
    {"gpt", agent_model(model_catalogue::Provider::openai), "/v1/responses", &state::AppState::openai_api_key,
     &openai_reply, Setup::plain},
    {"vertex_partner", "mistral-medium-2505", "/tai/vertex/v1/chat/completions", &state::AppState::tai_api_key,
     &chat_completions_reply, Setup::vertex},
    {"gemini", agent_model(model_catalogue::Provider::gemini), gemini_path(agent_model(model_catalogue::Provider::gemini)),
     &state::AppState::gemini_api_key, &gemini_reply, Setup::plain},
    {"gemini_cached", agent_model(model_catalogue::Provider::gemini),
     gemini_path(agent_model(model_catalogue::Provider::gemini)), &state::AppState::gemini_api_key, &gemini_reply,
     Setup::gemini_cache},
};

// A user's extension with two tools, one saved without parameters, beside the scripted MCP
// server's tool of every shape, on every road: each service takes the run's first request, the
// tool without parameters goes as an object schema without properties in the member that road's
// service reads, and the other tool's parameters as the user wrote them.
class ExtensionToolsFirstRequest : public LocalMcp, public ::testing::WithParamInterface<ExtensionRoad> {
 protected:
  void SetUp() override {
    LocalMcp::SetUp();
    const auto& road = GetParam();
    if (road.key) (app_->state.get()->*road.key)->set("provider-key");
    auto settings = providers::provider_settings();
    if (road.setup == Setup::gemini_cache) {
      settings.gemini_api_host = "127.0.0.1";
      settings.google_api_domain = "127.0.0.1";
      fake_.on("POST", "/v1beta/cachedContents", fakes::Reply::json(200, R"({"name":"cachedContents/run"})"));
      fake_.on("DELETE", "/v1beta/cachedContents/run", fakes::Reply::json(200, "{}"));
    }
    if (road.setup == Setup::deepseek) settings.deepseek_base_url = fake_.base_url();
    // Vertex's partner models are reached through the managed service's relay.
    if (road.setup == Setup::vertex) app_->state->use_trellion->set(true);
    providers::set_provider_settings(settings);
    const auto tool = [](const char* name) {
      return json{{"name", name}, {"description", "a note tool"}, {"toolType", "http"}, {"permission", "whitelist"}};
    };
    json with_parameters = tool("ext_notes_add");
    with_parameters["parameters"] = kAddParameters;
    const json manifest = {{"id", "notes"},     {"name", "Notes"}, {"description", "d"},
                           {"version", "1"},    {"icon", "i"},     {"accent", "#000"},
                           {"panels", json::array()}, {"tools", {tool("ext_notes_today"), with_parameters}}};
    std::filesystem::create_directories(home_ / ".kestrune/extensions/notes");
    std::ofstream(home_ / ".kestrune/extensions/notes/manifest.json") << manifest.dump();
    app::connect_user_extensions();
  }
  void TearDown() override {
    set_extension_tools_provider(nullptr);
    permissions::set_extension_permission_lookup(nullptr);
    app_->state->use_trellion->set(false);
    if (GetParam().key) (app_->state.get()->*GetParam().key)->set(std::nullopt);
    providers::set_provider_settings(providers::ProviderSettings::from_environment());
    LocalMcp::TearDown();
  }

  inline static const json kAddParameters = {
      {"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}, {"required", {"text"}}};
};

TEST_P(ExtensionToolsFirstRequest, EachServiceTakesThemInItsOwnForm) {
  const auto& road = GetParam();
  fake_.on("POST", road.path, road.reply(std::nullopt, 1));
  auto request = base_request("add a note");
  request["model"] = road.model;
  request["localMcpServers"] = json::array({{{"name", "docs"}, {"command", "python3"},
                                             {"args", {std::string(KESTRUNE_SOURCE_FIXTURES) + "/scripted_mcp_server.py",
                                                       "--shapes"}}}});
  auto reply = invoke("agent_run", {{"request", request}});
  EXPECT_TRUE(reply.ok) << reply.json << refusals_text(fake_);
  EXPECT_TRUE(fake_.refusals().empty()) << refusals_text(fake_);
  const auto sent = fake_.requests_to("POST", road.setup == Setup::gemini_cache ? "/v1beta/cachedContents" : road.path);
  ASSERT_FALSE(sent.empty());
  // Each tool's schema by name, from the member the road writes it in.
  std::map<std::string, json> schemas;
  const json body = json::parse(sent[0].body);
  for (const auto& tool : body.value("tools", json::array())) {
    if (tool.contains("input_schema")) schemas[tool["name"]] = tool["input_schema"];
    if (tool.contains("parameters")) schemas[tool["name"]] = tool["parameters"];
    if (tool.contains("function")) schemas[tool["function"]["name"]] = tool["function"]["parameters"];
    for (const auto& declaration : tool.value("functionDeclarations", json::array())) {
      schemas[declaration["name"]] = declaration.contains("parameters") ? declaration["parameters"]
                                                                         : declaration["parametersJsonSchema"];
    }
  }
  ASSERT_TRUE(schemas.contains("ext_notes_today"));
  EXPECT_EQ(schemas["ext_notes_today"], json({{"type", "object"}, {"properties", json::object()}}));
  EXPECT_EQ(schemas["ext_notes_add"], kAddParameters);
  EXPECT_TRUE(schemas.contains("lmcp_docs_shapes"));
}

INSTANTIATE_TEST_SUITE_P(Roads, ExtensionToolsFirstRequest, ::testing::ValuesIn(kExtensionRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// Every model the catalogue offers an agent on a road (its provider's reasoning models) goes out
// as it is; one its provider has retired goes out, and is named in the answer, as the replacement
// the provider names.
TEST_F(AgentSession, EveryOfferedAgentModelAndARetiredOneReachTheirRoad) {
  namespace mc = model_catalogue;
  const std::map<std::string_view, const char*> retired = {
      {"xai", "grok-4-1-fast-reasoning"}, {"claude", "claude-sonnet-4-20250514"}, {"gpt", "gpt-5"},
      {"gemini", "gemini-2.5-pro"}};
  std::size_t runs = 0;
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    if (road.key) (app_->state.get()->*road.key)->set("provider-key");
    const mc::Provider provider = *mc::provider_of(road.model);
    std::vector<std::pair<std::string, std::string>> cases;  // asked for, sent
    for (const mc::Model* model : mc::listed(provider, mc::Use::reasoning)) cases.emplace_back(model->id, model->id);
    const std::string old = retired.at(road.name);
    cases.emplace_back(old, mc::current_id(provider, old));
    ASSERT_NE(cases.back().second, old);
    for (const auto& [asked, sent] : cases) {
      const std::string path = std::string_view(road.name) == "gemini" ? gemini_stream_path(sent) : road.path;
      fake_.on("POST", path, road.reply(std::nullopt, 1));
      const auto before = fake_.requests_to("POST", path).size();
      auto request = base_request();
      request["model"] = asked;
      const json answer = run_request(request);
      EXPECT_EQ(answer.value("finalContent", json()), "done") << asked;
      EXPECT_EQ(answer.value("modelUsed", json()), sent) << asked;
      const auto requests = fake_.requests_to("POST", path);
      ASSERT_EQ(requests.size(), before + 1) << asked;
      if (std::string_view(road.name) != "gemini") {
        EXPECT_EQ(json::parse(requests.back().body)["model"], sent) << asked;
      }
      ++runs;
    }
  }
  EXPECT_GT(runs, 12U);
  EXPECT_TRUE(fake_.refusals().empty());
}

// A stored choice of a model that took no thinking goes out as its replacement, which thinks unless
// told not to: the run tells it, as chat does. A reasoning choice is sent as it was.
TEST_F(AgentSession, AStoredNonReasoningChoiceGoesOutWithoutThinking) {
  auto settings = providers::provider_settings();
  settings.deepseek_base_url = fake_.base_url();
  providers::set_provider_settings(settings);
  app_->state->deepseek_api_key->set("deepseek-key");
  const struct {
    std::string asked, path;
    fakes::Reply (*reply)(const std::optional<ModelCall>&, int);
    json (*thinking)(const json& body);
    json no_thinking;
  } cases[] = {
      {"grok-4-1-fast-non-reasoning", "/v1/responses", &xai_reply,
       [](const json& body) { return body.value("reasoning", json()); }, {{"effort", "none"}}},
      {"deepseek-chat", "/v1/messages", &anthropic_reply,
       [](const json& body) { return body.value("thinking", json()); }, {{"type", "disabled"}}},
      {"grok-4-1-fast-reasoning", "/v1/responses", &xai_reply,
       [](const json& body) { return body.value("reasoning", json()); }, json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    fake_.on("POST", c.path, c.reply(std::nullopt, 1));
    const auto before = fake_.requests_to("POST", c.path).size();
    auto request = base_request();
    request["model"] = c.asked;
    EXPECT_EQ(run_request(request).value("finalContent", json()), "done");
    const auto sent = fake_.requests_to("POST", c.path);
    ASSERT_EQ(sent.size(), before + 1);
    const json body = json::parse(sent.back().body);
    EXPECT_NE(body["model"], c.asked);
    EXPECT_EQ(c.thinking(body), c.no_thinking);
  }
  app_->state->deepseek_api_key->set(std::nullopt);
  providers::set_provider_settings(providers::ProviderSettings::from_environment());
  EXPECT_TRUE(fake_.refusals().empty()) << refusals_text(fake_);
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
