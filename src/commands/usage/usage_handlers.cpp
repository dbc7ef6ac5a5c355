// The usage commands' handlers: each binds its arguments and states to its body.
#include "commands/usage/usage_command_table.h"
#include "commands/usage/usage_commands.h"
#include "db/database.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::usage {
namespace {

// The page's report of one metered call: fields of the usage record by their own keys; absent or
// null counters are 0.
struct RecordUsageArgs {
  std::optional<std::string> sandbox_path;
  UsageRecord usage;
};
inline auto describe(records::For<RecordUsageArgs> r) {
  constexpr auto u = &RecordUsageArgs::usage;
  return r.record("RecordUsageArgs", r.optional("sandboxPath", &RecordUsageArgs::sandbox_path),
                  r.required_from(u, {"sessionId", "model", "inputTokens", "outputTokens", "source"}),
                  r.defaulted_from(u, {"reasoningTokens", "cachedTokens", "imagesGenerated", "webSearches",
                                       "xSearches", "docSearches", "videoSeconds", "voiceSeconds", "imageEdits",
                                       "ttsCharacters", "sttSeconds", "musicSeconds", "structuredRequests",
                                       "embeddingsTexts", "planningReviews"}));
}

struct SandboxPathArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<SandboxPathArgs> r) {
  return r.record("SandboxPathArgs", r.required("sandboxPath", &SandboxPathArgs::sandbox_path));
}

}  // namespace

const shell::Command record_usage_command =
    shell::bind<[](RecordUsageArgs args) { record_usage(args.sandbox_path, std::move(args.usage)); }>;
// The page names its sandbox; the records are the whole store's.
const shell::Command get_usage_records_command =
    shell::bind<[](const SandboxPathArgs&, db::DatabaseHandle& database) { return get_usage_records(database); }>;
const shell::Command get_usage_summary_command =
    shell::bind<[](const SandboxPathArgs&, db::DatabaseHandle& database) { return get_usage_summary(database); }>;
const shell::Command set_sandbox_path_command = shell::bind<[](const SandboxPathArgs& args, state::AppState& state) {
  set_sandbox_path(state, args.sandbox_path);
}>;
const shell::Command get_app_data_dir_command =
    shell::bind<[](state::AppState& state) { return get_app_data_dir(state); }>;

}  // namespace kestrune::commands::usage
