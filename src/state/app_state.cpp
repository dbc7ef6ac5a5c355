/*
 * Builds the application state in one pass. create() gives every field its object: text slots take
 * their value from environment variables, switches get a starting value, and whatever comes to
 * exist only later (sessions, sandbox, listener, jobs) starts as an empty cell or map. The helpers
 * above create() keep one pattern per kind of field. A shared map or pointer added to AppState has
 * to be filled here as well, because its default is a null pointer and not an empty map.
 */
#include "state/app_state.h"

#include <spdlog/spdlog.h>

#include <cstdlib>

#include "base/utf8.h"
#include "state/maker_service.h"

namespace kestrune::state {
namespace {

// A key that a header cannot hold leaves the slot empty; start-up goes on.
std::shared_ptr<const ::trellion::sdk::TrellionClient> build_trellion_client(const std::string& key) {
  auto client = make_maker_client(key);
  if (!client) {
    spdlog::warn("[state] TAI_API_KEY is not usable: {}", client.error().text());
    return nullptr;
  }
  // The client moves out of the expected into one shared, const object, so a caller that copied
  // the pointer keeps its client even if the cell is given another one later.
  return std::make_shared<const ::trellion::sdk::TrellionClient>(std::move(*client));
}

// An unset variable still yields a cell, one holding no text, so readers test the content and not
// the cell.
runtime::TextSlot slot_from_env(const char* name) { return runtime::make_cell(base::utf8_env(name)); }

// Mutex must match the field's declaration: maps with std::mutex and with std::shared_mutex are
// unrelated types, and a mismatch does not compile.
template <class Value, class Mutex = std::shared_mutex>
SharedMap<Value, Mutex> empty_map() {
  return std::make_shared<GuardedMap<Value, Mutex>>();
}

}  // namespace

std::shared_ptr<AppState> AppState::create() {
  auto state = std::make_shared<AppState>();
  state->xai_api_key = slot_from_env("XAI_API_KEY");
  state->xai_management_key = slot_from_env("XAI_MANAGEMENT_KEY");
  state->openai_api_key = slot_from_env("OPENAI_API_KEY");
  state->anthropic_api_key = slot_from_env("ANTHROPIC_API_KEY");
  auto gemini = base::utf8_env("GEMINI_API_KEY");
  // GENAI_API_KEY is looked at only when GEMINI_API_KEY gave no value; with both present the first
  // wins.
  state->gemini_api_key = runtime::make_cell(gemini ? gemini : base::utf8_env("GENAI_API_KEY"));
  state->deepseek_api_key = slot_from_env("DEEPSEEK_API_KEY");
  state->alpaca_api_key = slot_from_env("ALPACA_API_KEY");
  state->alpaca_api_secret = slot_from_env("ALPACA_API_SECRET");
  // Paper trading is on from the start and is not read from the environment.
  state->trading_paper = runtime::make_cell(true);
  state->github_token = slot_from_env("GITHUB_TOKEN");
  state->brave_search_api_key = slot_from_env("BRAVE_SEARCH_API_KEY");
  state->joplin_api_token = slot_from_env("JOPLIN_API_TOKEN");
  state->cloudflare_api_token = slot_from_env("CLOUDFLARE_API_TOKEN");
  state->cloudflare_account_id = slot_from_env("CLOUDFLARE_ACCOUNT_ID");
  state->sandbox_path = runtime::make_cell<std::optional<std::string>>();
  state->permission_channel = std::make_shared<PermissionChannel>();

  state->surrealdb_cloud_url = slot_from_env("SURREALDB_CLOUD_URL");
  state->surrealdb_cloud_token = slot_from_env("SURREALDB_CLOUD_TOKEN");
  state->cloud_db = runtime::make_cell<std::shared_ptr<CloudDbConnection>>();
  state->sandbox_runtime = runtime::make_cell<std::shared_ptr<SandboxRuntime>>();
  state->sandbox_config = runtime::make_cell<std::shared_ptr<SandboxConfig>>();
  state->app_data_dir = runtime::make_cell<std::optional<std::string>>();
  state->brivel_session = runtime::make_cell<std::shared_ptr<tx_brivel_core::BrivelSession>>();
  state->brivel_identity = runtime::make_cell<std::shared_ptr<const tx_brivel_core::Identity>>();
  state->brivel_peer = runtime::make_cell<std::shared_ptr<const tx_brivel_core::PairedPeer>>();
  state->brivel_connected = runtime::make_cell(false);
  state->brivel_listener = runtime::make_cell<std::shared_ptr<RelayListener>>();
  state->brivel_replay_warning = runtime::make_cell<std::optional<std::string>>();
  state->pending_transfers = empty_map<TransferResponder, std::mutex>();
  state->research_jobs = empty_map<std::shared_ptr<ResearchJob>>();
  state->deep_research_jobs = empty_map<std::shared_ptr<DeepResearchJob>>();
  state->local_mcp_servers = empty_map<std::shared_ptr<LocalMcpServer>, std::mutex>();

  state->gcp_project_id = slot_from_env("GCP_PROJECT_ID");
  // Read once, so the slot, the switch and the client below all work from the same value.
  const auto tai_key = base::utf8_env("TAI_API_KEY");
  state->tai_api_key = runtime::make_cell(tai_key);
  // The switch is on only when TAI_API_KEY is present and XAI_API_KEY is not. With both present it
  // is off, yet the client below is still built, since that depends on TAI_API_KEY alone.
  state->use_trellion = runtime::make_cell(tai_key.has_value() && !base::utf8_env("XAI_API_KEY"));
  state->trellion_client = runtime::make_cell(tai_key ? build_trellion_client(*tai_key) : nullptr);

  state->computer_use_sessions = empty_map<std::shared_ptr<ComputerUseSession>>();
  state->generation_cancelled = std::make_shared<std::atomic<bool>>(false);
  return state;
}

}  // namespace kestrune::state
