// The key commands' handlers: each binds its arguments and states to its body.
#include "commands/deep_research/deep_research_commands.h"
#include "commands/keys/key_command_table.h"
#include "commands/keys/key_commands.h"
#include "commands/keys/key_status.h"
#include "commands/secure_notes/quillet.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::keys {
namespace {

struct ProviderKeyArgs {
  std::string provider;
  std::string key;
};
inline auto describe(records::For<ProviderKeyArgs> r) {
  return r.record("ProviderKeyArgs", r.required("provider", &ProviderKeyArgs::provider),
                  r.required("key", &ProviderKeyArgs::key));
}

struct ProviderArgs {
  std::string provider;
};
inline auto describe(records::For<ProviderArgs> r) {
  return r.record("ProviderArgs", r.required("provider", &ProviderArgs::provider));
}

struct EnabledArgs {
  bool enabled = false;
};
inline auto describe(records::For<EnabledArgs> r) {
  return r.record("EnabledArgs", r.required("enabled", &EnabledArgs::enabled));
}

struct QuilletImportArgs {
  std::string url;
};
inline auto describe(records::For<QuilletImportArgs> r) {
  return r.record("QuilletImportArgs", r.required("url", &QuilletImportArgs::url));
}

constexpr auto set_use_trellion_body = [](const EnabledArgs& args, state::AppState& state) {
  return set_use_trellion(state, args.enabled);
};

}  // namespace

const shell::Command set_api_key_command =
    shell::bind<[](const ProviderKeyArgs& args, state::AppState& state, shell::AppHandle& app) {
      auto set = set_api_key(state, args.provider, args.key);
      // Deep research tasks the last run left running wait for their provider's key: this is
      // where a key typed in Settings arrives.
      if (set) deep_research::follow_tasks_waiting_for_key(state, app, args.provider);
      return set;
    }>;
const shell::Command clear_api_key_command =
    shell::bind<[](const ProviderArgs& args, state::AppState& state) { return clear_api_key(state, args.provider); }>;
const shell::Command set_use_trellion_command = shell::bind<set_use_trellion_body>;
const shell::Command set_use_proxy_command = shell::bind<set_use_trellion_body>;
// The note's text goes back to the page as it is; nothing is stored here.
const shell::Command import_quillet_key_command =
    shell::bind<[](const QuilletImportArgs& args) -> std::expected<std::string, std::string> {
      namespace quillet = secure_notes::quillet;
      auto text = quillet::fetch_note(args.url, quillet::quillet_endpoint());
      if (!text) return std::unexpected("Quillet import failed: " + text.error().text());
      return std::move(*text);
    }>;
const shell::Command get_api_key_status_command =
    shell::bind<[](state::AppState& state) { return get_api_key_status(state); }>;

}  // namespace kestrune::commands::keys
