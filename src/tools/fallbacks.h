#pragma once
// The small fallback rules of the agent session, the chat tool loop and the voice session: each
// takes the caller's optional value and, when it is absent, reads a second place or builds a
// fixed default. A JSON argument counts only with the expected type (as the executor's getters).

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellion::sdk {
class TrellionClient;
}
namespace kestrune::knowledge {
class KnowledgeStoreHandle;
}

namespace kestrune::commands::agent::support {

// --- Agent session -------------------------------------------------------------------------

// The last component of the sandbox folder (trailing separators and "." ignored), invalid UTF-8
// shown as U+FFFD; "unknown" for the root, a path ending in "..", or the empty path.
std::string project_name(std::string_view sandbox_path);

// "\n\nKNOWLEDGE STORE STATUS:\nProject: {project} | {count} stored facts{suffix}", or the empty
// text when the memory tools are hidden, no store is registered (null) or its memory is off.
// Holds the store's lock from the memory check to the end.
std::string knowledge_status_lines(bool hide_memory_tools, knowledge::KnowledgeStoreHandle* store,
                                   std::string_view sandbox_path);
// The text itself, from what the store answered.
// `last_conversation` is the title and updated_at of the project's latest conversation.
std::string knowledge_status_text(std::string_view project, std::int64_t fact_count,
                                  const std::optional<std::pair<std::string, std::string>>& last_conversation,
                                  std::int64_t now_unix_seconds);

std::string session_log_label(const std::optional<std::string>& session_id);
std::string block_reason(const std::optional<std::string>& guard_reason);

// The answer of a request_pseudo batch whose command number `number` (from 1) the guard blocked;
// the command is shown cut to its first 80 bytes at a character boundary.
std::string pseudo_batch_block_text(std::size_t number, std::string_view command, std::string_view reason);

// For a streamed event that reports a failure or a block: the message to show, else none.
// Names "error", "response.failed", "response.error"; "response.completed" with status "failed"
// or "cancelled".
std::optional<std::string> blocked_stream_message(std::string_view event_name, const nlohmann::json& data);
// {"delta":"\n\n**Request blocked**: {message}\n"}, the payload of the "agent-text-delta" notice.
std::string block_notice_payload(std::string_view message);
// Logs the warning, emits the notice through `emit` (event name, payload) and answers true when
// the event reported a block; the caller sets its run's blocked flag.
bool report_blocked_stream_event(std::string_view event_name, const nlohmann::json& data,
                                 const std::function<void(std::string_view, std::string)>& emit);

// --- Chat command and chat tool loop ---------------------------------------------------------

// An origin: callers add the versioned path ("/v1/responses") themselves.
inline constexpr std::string_view kOpenAiPublicBase = "https://api.openai.com";
inline constexpr std::string_view kGeminiPublicBase = "https://generativelanguage.googleapis.com/v1beta";

std::string openai_base_address(const std::optional<std::string>& resolved_base);
std::string gemini_base_address(const std::optional<std::string>& resolved_base);
std::string image_provider(const std::optional<std::string>& image_model, const nlohmann::json& arguments);
std::string video_provider(const std::optional<std::string>& video_model, const nlohmann::json& arguments);
std::optional<std::string> aspect_ratio(const std::optional<std::string>& settings_ratio,
                                        const nlohmann::json& arguments);
std::uint64_t video_duration_seconds(const std::optional<std::uint8_t>& settings_duration,
                                     const nlohmann::json& arguments);
// (key, "{service base}/openai") when the managed mode is on and its key is set.
std::optional<std::pair<std::string, std::string>> managed_video_route(bool managed_mode,
                                                                       const std::optional<std::string>& managed_key,
                                                                       std::string_view service_base);

struct SearchSource {
  std::string title;
  std::string url;
  std::string snippet;
  std::optional<std::string> extra;  // left absent here
};

// The tool texts from an answer and sources, or from a direct search's error.
std::string brave_search_text(const std::optional<std::string>& answer, const std::vector<SearchSource>& sources,
                              const std::optional<std::string>& error = std::nullopt);

// "brave_search" and "brave_answer" through the maker's service: the search-answer call and the
// web-search call run concurrently; a failure of either is dropped.
std::string brave_search_through_service(const trellion::sdk::TrellionClient& client, std::string_view query);
std::string brave_answer_through_service(const trellion::sdk::TrellionClient& client, std::string_view query);

// --- Voice session ----------------------------------------------------------------------------

// The configured id, else a new random version-4 UUID (36 lower-case characters).
std::string voice_session_id(const std::optional<std::string>& configured);

}  // namespace kestrune::commands::agent::support
