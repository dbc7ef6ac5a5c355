#include "commands/voice/voice_transcript.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "commands/usage/iso_time.h"
#include "commands/voice/voice_text.h"

namespace kestrune::commands::voice {
namespace {

namespace fs = std::filesystem;

auto logger() { return base::logger_for("kestrune_lib::commands::voice"); }

void write_line(VoiceSessionLog& log, std::string_view speaker, std::string_view text, const char* failure_lead) {
  const VoiceTranscriptEntry entry{usage::now_iso8601(), std::string(speaker), std::string(text)};
  std::ofstream file(log.transcript_path, std::ios::app | std::ios::binary);
  if (!file) return;  // dropped silently, as a missing folder would
  file << records::to_text(entry) << '\n';
  file.flush();
  if (!file) logger()->warn("{}{}", failure_lead, std::strerror(errno));
}

std::optional<std::uint64_t> unsigned_number(std::string_view text) {
  if (text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whole seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ", or none.
std::optional<std::int64_t> epoch_seconds(std::string_view ts) {
  if (ts.size() < 20 || ts[4] != '-' || ts[7] != '-' || ts[10] != 'T') return std::nullopt;
  auto year = unsigned_number(ts.substr(0, 4));
  auto month = unsigned_number(ts.substr(5, 2));
  auto day = unsigned_number(ts.substr(8, 2));
  auto seconds = time_of_day(ts);
  if (!year || !month || !day || !seconds || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return base::days_from_civil(static_cast<std::int64_t>(*year), static_cast<std::uint32_t>(*month),
                               static_cast<std::uint32_t>(*day)) * 86400 +
         static_cast<std::int64_t>(*seconds);
}

std::optional<VoiceTranscriptEntry> parse_entry(std::string_view line) {
  const auto value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_array()) {
    if (value.size() != 3 || !value[0].is_string() || !value[1].is_string() || !value[2].is_string())
      return std::nullopt;
    return VoiceTranscriptEntry{value[0].get<std::string>(), value[1].get<std::string>(), value[2].get<std::string>()};
  }
  if (!value.is_object()) return std::nullopt;
  // The record reader refuses a member given twice and members of the wrong type.
  auto entry = records::from_text<VoiceTranscriptEntry>(line);
  if (!entry) return std::nullopt;
  return *entry;
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("Failed to read " + path.string() + ": " + std::strerror(errno));
  std::stringstream buffer;
  buffer << file.rdbuf();
  std::string text = buffer.str();
  if (!base::is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  return text;
}

}  // namespace

fs::path voice_sessions_folder(const std::string& sandbox) { return fs::path(sandbox) / ".kestrune" / "voice-sessions"; }

bool is_plain_session_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

VoiceSessionLog voice_sessions_dir(const std::string& session_id, const std::string& sandbox) {
  const fs::path folder = voice_sessions_folder(sandbox);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) logger()->warn("Failed to create voice sessions dir: {}", error.message());
  return VoiceSessionLog{session_id, sandbox, folder / (session_id + ".jsonl"), std::chrono::steady_clock::now(), 0};
}

void append_voice_transcript(VoiceSessionLog& log, std::string_view speaker, std::string_view text) {
  if (base::trim_whitespace(text).empty()) return;
  if (speaker == "user" || speaker == "assistant") ++log.turns;
  write_line(log, speaker, text, "Failed to append voice transcript: ");
}

void voice_session_summary(VoiceSessionLog& log) {
  const auto elapsed = std::chrono::steady_clock::now() - log.started;
  const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  write_line(log, "system",
             "Session ended after " + std::to_string(seconds) + "s, " + std::to_string(log.turns) + " turns",
             "Failed to write voice session summary: ");
}

std::vector<VoiceTranscriptEntry> read_transcript_entries(std::string_view text) {
  std::vector<VoiceTranscriptEntry> entries;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!base::trim_whitespace(line).empty()) {
      if (auto entry = parse_entry(line)) entries.push_back(std::move(*entry));
    }
    if (end == text.size()) break;
    at = end + 1;
  }
  return entries;
}

std::optional<std::uint64_t> time_of_day(std::string_view ts) {
  const auto t = ts.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view rest = ts.substr(t + 1);
  while (rest.ends_with('Z')) rest.remove_suffix(1);
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    const auto colon = rest.find(':', at);
    pieces.push_back(rest.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (pieces.size() < 3) return std::nullopt;
  auto h = unsigned_number(pieces[0]), m = unsigned_number(pieces[1]), s = unsigned_number(pieces[2]);
  if (!h || !m || !s) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

std::expected<std::vector<VoiceSessionSummary>, std::string> voice_list_sessions(const std::string& sandbox) {
  const fs::path folder = voice_sessions_folder(sandbox);
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::vector<VoiceSessionSummary>{};
  fs::directory_iterator listing(folder, error);
  if (error) return std::unexpected(error.message());
  std::vector<VoiceSessionSummary> out;
  for (auto it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.size() <= 6 || !name.ends_with(".jsonl")) continue;
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error)) continue;
    std::string id = name.substr(0, name.size() - 6);
    if (!base::is_valid_utf8(id)) id.clear();
    const auto text = read_text(path);
    const auto entries = text ? read_transcript_entries(*text) : std::vector<VoiceTranscriptEntry>{};
    if (entries.empty()) continue;
    VoiceSessionSummary summary;
    summary.id = id;
    summary.started_at = entries.front().ts;
    for (const auto& entry : entries) {
      if (entry.speaker == "user" || entry.speaker == "assistant") ++summary.turn_count;
    }
    for (const auto& entry : entries) {
      if (entry.speaker == "user") {
        summary.preview = shortened(entry.text, 80, "...");
        break;
      }
    }
    if (entries.size() > 1) {
      // Whole time stamps, so a session across midnight keeps its length.
      const auto first = epoch_seconds(entries.front().ts), last = epoch_seconds(entries.back().ts);
      if (first && last) {
        summary.duration_secs = *last > *first ? static_cast<std::uint64_t>(*last - *first) : 0;
      } else {
        const auto a = time_of_day(entries.front().ts), b = time_of_day(entries.back().ts);
        if (a && b && *b > *a) summary.duration_secs = *b - *a;
      }
    }
    out.push_back(std::move(summary));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.started_at > b.started_at; });
  return out;
}

std::expected<std::vector<VoiceTranscriptEntry>, std::string> voice_get_transcript(const std::string& sandbox,
                                                                                   const std::string& session_id) {
  if (!is_plain_session_id(session_id)) return std::unexpected(std::string(kRefusedSessionId));
  const fs::path path = voice_sessions_folder(sandbox) / (session_id + ".jsonl");
  std::error_code error;
  if (!fs::exists(path, error)) return std::vector<VoiceTranscriptEntry>{};
  auto text = read_text(path);
  if (!text) return std::unexpected(text.error());
  return read_transcript_entries(*text);
}

std::expected<void, std::string> voice_delete_session(const std::string& sandbox, const std::string& session_id) {
  if (!is_plain_session_id(session_id)) return std::unexpected(std::string(kRefusedSessionId));
  const fs::path path = voice_sessions_folder(sandbox) / (session_id + ".jsonl");
  std::error_code error;
  if (!fs::exists(path, error)) return {};
  if (!fs::remove(path, error) && error) return std::unexpected(error.message());
  return {};
}

}  // namespace kestrune::commands::voice
