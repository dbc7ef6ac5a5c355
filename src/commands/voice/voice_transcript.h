#pragma once
// The per-session transcript: one JSON line per remembered thing in
// <sandbox>/.kestrune/voice-sessions/<id>.jsonl, appended while the session runs, and the three
// reads of the stored sessions (list, one transcript, delete).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::voice {

struct VoiceTranscriptEntry {
  std::string ts;
  std::string speaker;
  std::string text;
};
inline auto describe(records::For<VoiceTranscriptEntry> r) {
  using E = VoiceTranscriptEntry;
  return r.record("VoiceTranscriptEntry", r.required("ts", &E::ts), r.required("speaker", &E::speaker),
                  r.required("text", &E::text));
}

struct VoiceSessionSummary {
  std::string id;
  std::string started_at;
  std::uint64_t duration_secs = 0;
  std::uint64_t turn_count = 0;
  std::string preview;
};
inline auto describe(records::For<VoiceSessionSummary> r) {
  using S = VoiceSessionSummary;
  return r.record("VoiceSessionSummary", r.required("id", &S::id), r.required("startedAt", &S::started_at),
                  r.required("durationSecs", &S::duration_secs), r.required("turnCount", &S::turn_count),
                  r.required("preview", &S::preview));
}

// The transcript state of one running session; used by one task at a time.
struct VoiceSessionLog {
  std::string session_id;
  std::string sandbox;
  std::filesystem::path transcript_path;
  std::chrono::steady_clock::time_point started;
  std::uint64_t turns = 0;
};

std::filesystem::path voice_sessions_folder(const std::string& sandbox);
// Creates the sessions folder (a failure is logged) and the log for `session_id`.
VoiceSessionLog voice_sessions_dir(const std::string& session_id, const std::string& sandbox);
// True for one plain file-name component: not empty, not "." or "..", no "/".
bool is_plain_session_id(std::string_view id);

void append_voice_transcript(VoiceSessionLog& log, std::string_view speaker, std::string_view text);
void voice_session_summary(VoiceSessionLog& log);

// The entries of a transcript text, lenient: bad lines are skipped.
std::vector<VoiceTranscriptEntry> read_transcript_entries(std::string_view text);
// Seconds since midnight of a "…THH:MM:SSZ" time, or none.
std::optional<std::uint64_t> time_of_day(std::string_view ts);

std::expected<std::vector<VoiceSessionSummary>, std::string> voice_list_sessions(const std::string& sandbox);
std::expected<std::vector<VoiceTranscriptEntry>, std::string> voice_get_transcript(const std::string& sandbox,
                                                                                   const std::string& session_id);
std::expected<void, std::string> voice_delete_session(const std::string& sandbox, const std::string& session_id);

inline constexpr std::string_view kRefusedSessionId = "Invalid session id: it must be a single file name";

}  // namespace kestrune::commands::voice
