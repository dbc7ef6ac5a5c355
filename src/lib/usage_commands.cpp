/*
 * Handlers for recording usage, reading it back, and working with the sandbox path and data
 * folder. Recording takes everything from the call, the two queries read through the database
 * handle, and the last two use the application state. Each handler tests Args once after its last
 * read and before its body runs.
 */
#include "lib/usage_commands.h"

#include "commands/usage/usage_commands.h"
#include "lib/command_args.h"

namespace kestrune::lib {

using namespace commands::usage;

namespace {

// An optional counter: absent or null gives 0.
template <class T>
T counter(Args& args, std::string_view key) {
  // There are two layers: the outer is empty when the read failed, the inner when the argument was
  // absent or null. For "webSearches", 3 gives 3 and null gives 0. A failed read gives 0 as well,
  // so the result counts only once the caller has tested args.
  auto value = args.take_optional<T>(key);
  return value && *value ? **value : T{0};
}

}  // namespace

void handle_record_usage(shell::Call call) {
  Args args(call);
  // Optional here, unlike in the queries below: a call without a sandbox path is still recorded.
  auto sandbox_path = args.take_optional<std::string>("sandboxPath");
  auto session_id = args.take<std::string>("sessionId");
  auto model = args.take<std::string>("model");
  auto input_tokens = args.take<std::uint64_t>("inputTokens");
  auto output_tokens = args.take<std::uint64_t>("outputTokens");
  auto source = args.take<std::string>("source");
  UsageCounters c;
  // The template argument sets the width at which a counter is read. Keep it in step with the
  // field, since assigning a 64-bit value to a 32-bit field would narrow it silently.
  c.reasoning_tokens = counter<std::uint64_t>(args, "reasoningTokens");
  c.cached_tokens = counter<std::uint64_t>(args, "cachedTokens");
  c.images_generated = counter<std::uint32_t>(args, "imagesGenerated");
  c.web_searches = counter<std::uint32_t>(args, "webSearches");
  c.x_searches = counter<std::uint32_t>(args, "xSearches");
  c.doc_searches = counter<std::uint32_t>(args, "docSearches");
  c.video_seconds = counter<std::uint32_t>(args, "videoSeconds");
  c.voice_seconds = counter<std::uint64_t>(args, "voiceSeconds");
  c.image_edits = counter<std::uint32_t>(args, "imageEdits");
  c.tts_characters = counter<std::uint64_t>(args, "ttsCharacters");
  c.stt_seconds = counter<std::uint64_t>(args, "sttSeconds");
  c.music_seconds = counter<std::uint32_t>(args, "musicSeconds");
  c.structured_requests = counter<std::uint32_t>(args, "structuredRequests");
  c.embeddings_texts = counter<std::uint32_t>(args, "embeddingsTexts");
  c.planning_reviews = counter<std::uint32_t>(args, "planningReviews");
  // Tested only after the counters, so a zero that stands for a failed read never reaches
  // record_usage.
  if (!args) return;
  // sandbox_path goes on as the inner optional, so its absence stays visible to the body; the
  // strings are moved because nothing below uses them.
  record_usage(*sandbox_path, std::move(*session_id), std::move(*model), *input_tokens, *output_tokens,
               std::move(*source), c);
  // An empty success: the reply tells the caller that the call was handled and carries no data.
  answer(call, std::expected<void, std::string>());
}

void handle_get_usage_records(shell::Call call) {
  Args args(call);
  auto sandbox_path = args.take<std::string>("sandboxPath");
  auto database = args.state<db::DatabaseHandle>("database");
  if (!args) return;
  // The query gives a plain list, wrapped here as a success; no records means an empty list, not
  // an error.
  answer(call, std::expected<std::vector<UsageRecord>, std::string>(get_usage_records(*database)));
}

void handle_get_usage_summary(shell::Call call) {
  Args args(call);
  auto sandbox_path = args.take<std::string>("sandboxPath");
  auto database = args.state<db::DatabaseHandle>("database");
  if (!args) return;
  answer(call, std::expected<UsageSummary, std::string>(get_usage_summary(*database)));
}

void handle_set_sandbox_path(shell::Call call) {
  Args args(call);
  auto sandbox_path = args.take<std::string>("sandboxPath");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  // The state is changed before the answer goes out, so a caller that waits for the reply can rely
  // on the new path.
  set_sandbox_path(*state, *sandbox_path);
  answer(call, std::expected<void, std::string>());
}

void handle_get_app_data_dir(shell::Call call) {
  Args args(call);
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  // The body's result is passed on unwrapped, unlike in the handlers above.
  answer(call, get_app_data_dir(*state));
}

}  // namespace kestrune::lib
