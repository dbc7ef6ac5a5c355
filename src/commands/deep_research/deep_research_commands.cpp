#include "commands/deep_research/deep_research_commands.h"

#include <limits>

#include "base/logger.h"
#include "base/uuid.h"
#include "commands/deep_research/deep_research_settings.h"
#include "commands/deep_research/provider_runs.h"
#include "commands/deep_research/tasks_left_running.h"
#include "knowledge/deep_research.h"
#include "model_catalogue/catalogue.h"
#include "net/http_client.h"
#include "runtime/task_pool.h"
#include "state/accessors.h"

namespace kestrune::commands::deep_research {
namespace {

using nlohmann::json;
namespace mc = model_catalogue;

auto logger() { return base::logger_for(std::string(kLogTarget)); }

std::string preview(const std::string& query) {
  std::size_t at = 0;
  for (int taken = 0; at < query.size() && taken < 120; ++taken) {
    ++at;
    while (at < query.size() && (static_cast<unsigned char>(query[at]) & 0xC0) == 0x80) ++at;
  }
  return query.substr(0, at);
}

void announce(shell::AppHandle& app, const std::string& id, const std::string& model, const std::string& first_log,
              const std::string& summary_prefix, const std::string& query) {
  emit_deep_research_update(app, id, "queued", 0, first_log);
  write_activity(app, id, "Deep Research (" + model + ")", "task_start", summary_prefix + preview(query), false);
}

std::string choose_provider(const DeepResearchRequest& request) {
  if (!request.provider.empty()) return request.provider;
  return mc::provider_of(request.model) == mc::Provider::gemini ? "gemini" : "openai";
}

// The model (or agent) a road sends: the request's own, one its provider retired as the
// replacement it names, else the provider's deep research pick.
std::string sent_model(mc::Provider provider, const DeepResearchRequest& request) {
  if (request.model.empty()) return std::string(mc::pick(provider, mc::Role::deep_research));
  return mc::current_id(provider, request.model);
}

net::Request timed(net::Request request) {
  request.timeout = deep_research_settings().request_timeout;
  return request;
}

// The provider's job would otherwise go on with nobody following it.
void cancel_at_openai(const std::string& api_key, const std::string& id) {
  net::Request request;
  request.method = "POST";
  request.url = openai_response_url(openai_api_base(), id) + "/cancel";
  request.headers.push_back({"Authorization", "Bearer " + api_key});
  (void)net::HttpClient().send(timed(std::move(request)));
}

struct Started {
  std::shared_ptr<knowledge::KnowledgeStoreHandle> store;
  Registry registry;
};

std::expected<Started, std::string> handles(state::AppState& state, shell::AppHandle& app) {
  auto store = app.state<knowledge::KnowledgeStoreHandle>();
  if (!store) return std::unexpected(std::string("state not managed for field `store` on command `deep_research_start`"));
  return Started{std::move(store), state.deep_research_jobs};
}

RunContext context_for(shell::AppHandle& app, const Started& held, const std::string& id, std::stop_token stop) {
  return {app.shared_from_this(), id, held.store, held.registry, std::move(stop)};
}

std::expected<std::string, std::string> start_managed(const DeepResearchRequest& request,
                                                      const ::trellion::sdk::TrellionClient& client,
                                                      const Started& held, shell::AppHandle& app) {
  const std::string id = base::uuid_v4_text();
  // The maker's service takes the request's own name; with none, OpenAI's deep research pick.
  DeepResearchRequest named = request;
  if (named.model.empty()) named.model = std::string(mc::pick(mc::Provider::openai, mc::Role::deep_research));
  if (auto inserted = insert_deep_research_task(*held.store, id, named.query, named.depth, named.model,
                                                "trellion", now_unix_seconds());
      !inserted)
    return std::unexpected("Failed to store task: " + inserted.error());
  auto stop = register_task(held.registry, id);
  announce(app, id, named.model, "Starting managed deep research via trellion SDK...", "Trellion deep research: ",
           named.query);
  runtime::spawn([run = context_for(app, held, id, stop), named, client]() mutable {
    run_managed_deep_research(std::move(run), named.query, named.depth, named.model, client);
  },
                 "managed deep research");
  return id;
}

std::expected<std::string, std::string> start_gemini(const DeepResearchRequest& request, state::AppState& state,
                                                     const Started& held, shell::AppHandle& app) {
  const auto key = state.gemini_api_key->get();
  if (!key) return std::unexpected(std::string("Gemini API key not set"));
  const std::string agent = sent_model(mc::Provider::gemini, request);
  net::Request post = net::json_request(
      "POST", deep_research_settings().gemini + "/v1beta/interactions",
      json{{"input", request.query}, {"agent", agent}, {"background", true}, {"store", true}}.dump());
  post.headers.push_back({"x-goog-api-key", *key});
  auto response = net::HttpClient().read(timed(std::move(post)));
  if (!response)
    return std::unexpected("Failed to start Gemini deep research: " + redact(response.error().message, *key));
  if (response->unread) return std::unexpected("Failed to parse response: " + redact(response->unread->message, *key));
  json parsed = json::parse(response->body, nullptr, false);
  if (parsed.is_discarded())
    return std::unexpected("Failed to parse response: the answer (" + status_text(response->status) +
                           ") is not JSON: " + cut_bytes(redact(response->body, *key), 200));
  const json body = first_if_array(parsed);
  logger()->info("Gemini deep research POST response ({}): keys={}", status_text(response->status), key_list(body));
  if (response->status < 200 || response->status > 299)
    return std::unexpected("Gemini deep research failed (" + status_text(response->status) +
                           "): " + provider_message(body, response->status, *key));
  auto id = text_member(body, "id");
  if (!id) id = text_member(body, "name");
  if (!id) return std::unexpected("No interaction ID in Gemini response: " + redact(compact(body), *key));
  if (id->starts_with("interactions/")) id->erase(0, 13);
  logger()->info("Gemini deep research started: id={}", *id);
  if (auto inserted = insert_deep_research_task(*held.store, *id, request.query, request.depth, agent,
                                                "gemini", now_unix_seconds());
      !inserted)
    return std::unexpected("Failed to store task: " + inserted.error());
  auto stop = register_task(held.registry, *id);
  // Announced before the run starts, so its "queued" never lands after the run's own updates.
  announce(app, *id, agent, "Task created, connecting...", "Gemini deep research: ", request.query);
  runtime::spawn([run = context_for(app, held, *id, stop), key = *key, agent]() mutable {
    run_gemini_deep_research(std::move(run), std::move(key), std::move(agent));
  },
                 "gemini deep research");
  return *id;
}

std::expected<std::string, std::string> start_openai(const DeepResearchRequest& request, state::AppState& state,
                                                     const Started& held, shell::AppHandle& app) {
  const auto key = state.openai_api_key->get();
  if (!key)
    return std::unexpected(std::string("OpenAI API key not set — use managed mode or set your OpenAI API key"));
  const std::string base = openai_api_base();
  const std::string model = sent_model(mc::Provider::openai, request);
  // OpenAI serves no deep research model now: its pick is its strongest model, searching with the
  // Responses API's web_search tool (https://developers.openai.com/api/docs/models/gpt-6.3-astra).
  json body{{"model", model},
            {"input", request.query},
            {"background", true},
            {"tools", json::array({{{"type", "web_search"}}})}};
  if (request.depth == "thorough") body["reasoning"] = {{"effort", "high"}};
  if (request.depth == "quick") body["reasoning"] = {{"effort", "low"}};
  net::Request post = net::json_request("POST", base + "/responses", body.dump());
  post.headers.push_back({"Authorization", "Bearer " + *key});
  auto response = net::HttpClient().read(timed(std::move(post)));
  if (!response) return std::unexpected("Failed to start deep research: " + redact(response.error().message, *key));
  if (response->unread) return std::unexpected("Failed to parse response: " + redact(response->unread->message, *key));
  json answer = json::parse(response->body, nullptr, false);
  if (answer.is_discarded())
    return std::unexpected("Failed to parse response: the answer (" + status_text(response->status) +
                           ") is not JSON: " + cut_bytes(redact(response->body, *key), 200));
  if (response->status < 200 || response->status > 299)
    return std::unexpected("Deep research failed (" + status_text(response->status) + "): " + provider_message(answer, response->status, *key));
  auto id = text_member(answer, "id");
  if (!id) return std::unexpected(std::string("No response ID in response"));
  if (auto inserted = insert_deep_research_task(*held.store, *id, request.query, request.depth, model,
                                                "openai", now_unix_seconds());
      !inserted) {
    cancel_at_openai(*key, *id);
    return std::unexpected("Failed to store task: " + inserted.error());
  }
  auto stop = register_task(held.registry, *id);
  announce(app, *id, model, "Task submitted, polling every 30s...", "OpenAI deep research: ", request.query);
  runtime::spawn([run = context_for(app, held, *id, stop), key = *key, base, model]() mutable {
    poll_openai_deep_research(std::move(run), std::move(key), std::move(base), std::move(model));
  },
                 "openai deep research");
  return *id;
}

// A stored task names the model it started with; the page is shown what its provider serves in
// its place today. The maker's service keeps its own names. A task no run follows for want of a key
// shows why.
DeepResearchTask shown(DeepResearchTask task, const state::AppState& state) {
  if (auto waiting = waiting_for_key(task, state)) task.error = std::move(*waiting);
  if (task.provider == "openai") task.model = mc::current_id(mc::Provider::openai, task.model);
  if (task.provider == "gemini") task.model = mc::current_id(mc::Provider::gemini, task.model);
  return task;
}

}  // namespace

std::expected<std::string, std::string> start_deep_research(const DeepResearchRequest& request,
                                                            state::AppState& state, shell::AppHandle& app) {
  auto held = handles(state, app);
  if (!held) return std::unexpected(held.error());
  if (auto client = state::active_trellion_client(state)) return start_managed(request, *client, *held, app);
  if (choose_provider(request) == "gemini") return start_gemini(request, state, *held, app);
  return start_openai(request, state, *held, app);
}

std::expected<DeepResearchTask, std::string> deep_research_status(const state::AppState& state,
                                                                  knowledge::KnowledgeStoreHandle& store,
                                                                  const std::string& task_id) {
  auto locked = store.lock();
  auto task = knowledge::deep_research_get_task(*locked, task_id);
  if (!task) return std::unexpected("Task not found: " + task.error());
  return shown(std::move(*task), state);
}

std::expected<DeepResearchTask, std::string> deep_research_get_report(const state::AppState& state,
                                                                      knowledge::KnowledgeStoreHandle& store,
                                                                      const std::string& task_id) {
  auto locked = store.lock();
  auto task = knowledge::deep_research_get_task(*locked, task_id);
  if (!task) return std::unexpected("Report not found: " + task.error());
  return shown(std::move(*task), state);
}

std::expected<std::vector<DeepResearchTask>, std::string> deep_research_list(
    const state::AppState& state, knowledge::KnowledgeStoreHandle& store, std::optional<std::uint64_t> limit) {
  constexpr std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto bound = static_cast<std::int64_t>(std::min(limit.value_or(50), most));
  auto locked = store.lock();
  auto tasks = knowledge::deep_research_list_tasks(*locked, bound);
  if (!tasks) return std::unexpected("Failed to list tasks: " + tasks.error());
  for (auto& task : *tasks) task = shown(std::move(task), state);
  return std::move(*tasks);
}

std::expected<void, std::string> deep_research_cancel(state::AppState& state, knowledge::KnowledgeStoreHandle& store,
                                                      const std::string& task_id) {
  unregister_task(state.deep_research_jobs, task_id);
  std::string provider = "openai";
  {
    auto locked = store.lock();
    if (auto task = knowledge::deep_research_get_task(*locked, task_id)) provider = task->provider;
  }
  if (auto cancelled = cancel_task_by_user(store, task_id); !cancelled)
    return std::unexpected("Failed to cancel: " + cancelled.error());
  if (provider != "openai") return {};
  // The key is copied out: no lock is held while the request is out.
  if (auto key = state.openai_api_key->get()) cancel_at_openai(*key, task_id);
  return {};
}

}  // namespace kestrune::commands::deep_research
