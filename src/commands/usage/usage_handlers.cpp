// The usage commands' handlers: each binds its arguments and states to its body.
#include "commands/usage/usage_command_table.h"
#include "commands/usage/usage_commands.h"
#include "db/database.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::usage {
namespace {

// The page's report of one metered call; absent or null counters are 0.
struct RecordUsageArgs {
  std::optional<std::string> sandbox_path;
  std::string session_id;
  std::string model;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::string source;
  UsageCounters counters;
};
inline auto describe(records::For<RecordUsageArgs> r) {
  using A = RecordUsageArgs;
  using C = UsageCounters;
  constexpr auto c = &A::counters;
  return r.record(
      "RecordUsageArgs", r.optional("sandboxPath", &A::sandbox_path), r.required("sessionId", &A::session_id),
      r.required("model", &A::model), r.required("inputTokens", &A::input_tokens),
      r.required("outputTokens", &A::output_tokens), r.required("source", &A::source),
      r.defaulted("reasoningTokens", c, &C::reasoning_tokens), r.defaulted("cachedTokens", c, &C::cached_tokens),
      r.defaulted("imagesGenerated", c, &C::images_generated), r.defaulted("webSearches", c, &C::web_searches),
      r.defaulted("xSearches", c, &C::x_searches), r.defaulted("docSearches", c, &C::doc_searches),
      r.defaulted("videoSeconds", c, &C::video_seconds), r.defaulted("voiceSeconds", c, &C::voice_seconds),
      r.defaulted("imageEdits", c, &C::image_edits), r.defaulted("ttsCharacters", c, &C::tts_characters),
      r.defaulted("sttSeconds", c, &C::stt_seconds), r.defaulted("musicSeconds", c, &C::music_seconds),
      r.defaulted("structuredRequests", c, &C::structured_requests),
      r.defaulted("embeddingsTexts", c, &C::embeddings_texts), r.defaulted("planningReviews", c, &C::planning_reviews));
}

struct SandboxPathArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<SandboxPathArgs> r) {
  return r.record("SandboxPathArgs", r.required("sandboxPath", &SandboxPathArgs::sandbox_path));
}

}  // namespace

const shell::Command record_usage_command = shell::bind<[](RecordUsageArgs args) {
  record_usage(args.sandbox_path, std::move(args.session_id), std::move(args.model), args.input_tokens,
               args.output_tokens, std::move(args.source), args.counters);
}>;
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
