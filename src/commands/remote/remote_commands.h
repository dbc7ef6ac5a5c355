#pragma once
// The relay commands: set up the session, pair from a device's record, connect, disconnect,
// unpair, status, send one message, and the folder allowed for remote work.

#include <expected>
#include <memory>
#include <string>

#include "commands/remote/remote_records.h"
#include "records/records.h"
#include "shell/event.h"
#include "state/app_state.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::remote {

inline constexpr std::string_view kConnectedEvent = "brivel-connected";
inline constexpr std::string_view kDisconnectedEvent = "brivel-disconnected";
inline constexpr std::string_view kUnpairedEvent = "brivel-unpaired";
inline constexpr std::string_view kMessageEvent = "brivel-message";

// The relay link's changes carry nothing: {}.
struct RelayNotice {};
inline auto describe(records::For<RelayNotice> r) { return r.record("BrivelNotice"); }
inline constexpr shell::PageEvent<RelayNotice> kConnected{kConnectedEvent};
inline constexpr shell::PageEvent<RelayNotice> kDisconnected{kDisconnectedEvent};
inline constexpr shell::PageEvent<RelayNotice> kUnpaired{kUnpairedEvent};
// A paired device's message as a JSON value, its members in name order ("data" before "type");
// null for one that cannot be written.
inline constexpr shell::PageEvent<nlohmann::json> kMessage{kMessageEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kConnected), shell::declared(kDisconnected),
                                                shell::declared(kUnpaired), shell::declared(kMessage)};

std::expected<BrivelStatus, std::string> brivel_connect(state::AppState& state,
                                                        std::shared_ptr<state::PermissionChannel> channel,
                                                        shell::AppHandle& app);
std::expected<BrivelStatus, std::string> brivel_pair_accept(state::AppState& state, const std::string& qr_json);
void brivel_disconnect(state::AppState& state, shell::AppHandle& app);
void brivel_unpair(state::AppState& state, shell::AppHandle& app);
std::expected<BrivelStatus, std::string> brivel_init(state::AppState& state);
std::expected<BrivelPairingInfo, std::string> brivel_pair_generate(state::AppState& state);
BrivelStatus brivel_status(state::AppState& state);
std::expected<void, std::string> brivel_send(state::AppState& state, const nlohmann::json& message);

}  // namespace kestrune::commands::remote
