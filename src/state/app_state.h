#pragma once
// The application-wide state: provider keys found at start, switches, folders, the maker's
// service client and the registries of running jobs. Every field is a shared cell with its own
// lock, so a task can keep the one cell it needs beyond the command that started it.

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "runtime/cell.h"
#include "state/permission_channel.h"

namespace trellion::sdk {
class TrellionClient;
}
namespace tx_brivel_core {
class BrivelSession;
struct Identity;
struct PairedPeer;
}  // namespace tx_brivel_core

namespace kestrune {
namespace state {

// Types of cells whose contents belong to other areas of the program.
struct CloudDbConnection;
struct SandboxRuntime;
struct SandboxConfig;
struct ResearchJob;
struct DeepResearchJob;
struct LocalMcpServer;
struct ComputerUseSession;

// A map behind its own lock, keyed by a job's or object's identifier.
template <class Value, class Mutex = std::shared_mutex>
struct GuardedMap {
  mutable Mutex mutex;
  std::unordered_map<std::string, Value> entries;
};
template <class Value, class Mutex = std::shared_mutex>
using SharedMap = std::shared_ptr<GuardedMap<Value, Mutex>>;

// The running relay listener: asking it to stop ends its wait for the next message; `done` is
// ready once it has ended.
struct RelayListener {
  std::stop_source stop;
  std::shared_future<void> done;
};

// A transfer waiting for the paired desktop; releasing it unanswered tells the waiter the
// transfer was closed.
using TransferResponder = std::promise<nlohmann::json>;

struct AppState {
  // What a command names this state when it is not managed.
  static constexpr std::string_view kStateKey = "state";

  // Reads the provider keys and settings from the environment. Touches no file or network.
  static std::shared_ptr<AppState> create();

  runtime::TextSlot xai_api_key;
  runtime::TextSlot xai_management_key;
  runtime::TextSlot openai_api_key;
  runtime::TextSlot anthropic_api_key;
  runtime::TextSlot gemini_api_key;
  runtime::TextSlot deepseek_api_key;
  runtime::TextSlot alpaca_api_key;
  runtime::TextSlot alpaca_api_secret;
  runtime::Flag trading_paper;
  runtime::TextSlot github_token;
  runtime::TextSlot brave_search_api_key;
  runtime::TextSlot joplin_api_token;
  runtime::TextSlot cloudflare_api_token;
  runtime::TextSlot cloudflare_account_id;
  runtime::TextSlot sandbox_path;
  std::shared_ptr<PermissionChannel> permission_channel;
  runtime::TextSlot surrealdb_cloud_url;
  runtime::TextSlot surrealdb_cloud_token;
  runtime::SharedCell<std::shared_ptr<CloudDbConnection>> cloud_db;
  runtime::SharedCell<std::shared_ptr<SandboxRuntime>> sandbox_runtime;
  runtime::SharedCell<std::shared_ptr<SandboxConfig>> sandbox_config;
  runtime::TextSlot app_data_dir;
  runtime::SharedCell<std::shared_ptr<tx_brivel_core::BrivelSession>> brivel_session;
  runtime::SharedCell<std::shared_ptr<const tx_brivel_core::Identity>> brivel_identity;
  // The device the last accepted pairing named, carried into a session made later.
  runtime::SharedCell<std::shared_ptr<const tx_brivel_core::PairedPeer>> brivel_peer;
  runtime::Flag brivel_connected;
  runtime::SharedCell<std::shared_ptr<RelayListener>> brivel_listener;
  // Why the record of what the paired device had handled is not whole (removed, unreadable), for
  // the pairing's page; empty while it is.
  runtime::TextSlot brivel_replay_warning;
  SharedMap<TransferResponder, std::mutex> pending_transfers;
  SharedMap<std::shared_ptr<ResearchJob>> research_jobs;
  SharedMap<std::shared_ptr<DeepResearchJob>> deep_research_jobs;
  SharedMap<std::shared_ptr<LocalMcpServer>, std::mutex> local_mcp_servers;
  runtime::TextSlot gcp_project_id;
  runtime::TextSlot tai_api_key;
  runtime::Flag use_trellion;
  runtime::SharedCell<std::shared_ptr<const ::trellion::sdk::TrellionClient>> trellion_client;
  SharedMap<std::shared_ptr<ComputerUseSession>> computer_use_sessions;
  std::shared_ptr<std::atomic<bool>> generation_cancelled;
};

}  // namespace state
}  // namespace kestrune
