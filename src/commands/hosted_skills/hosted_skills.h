#pragma once
// Anthropic's hosted Skills interface: skills kept in the user's provider account as uploaded
// files in versions. One request per operation, with the user's Anthropic key.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_types.h"
#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::hosted_skills {

// The provider's API base, shared with the Files download; tests aim it at a loopback fake.
std::string api_base();
void set_api_base(std::string base);

inline constexpr std::string_view kSkillsBeta = "skills-2025-10-02";
inline constexpr std::string_view kFilesBeta = "files-api-2025-04-14";

// One file of an upload: its path inside the skill and its bytes.
struct SkillFileInput {
  std::string path;
  std::vector<std::uint8_t> content;
};
inline auto describe(records::For<SkillFileInput> r) {
  return r.record("SkillFileInput", r.required("path", &SkillFileInput::path),
                  r.required("content", &SkillFileInput::content));
}

struct ProviderSkillRow {
  std::string id;
  std::string display_title;
  std::string source = "custom";
  std::optional<std::string> latest_version;
};
inline auto describe(records::For<ProviderSkillRow> r) {
  using R = ProviderSkillRow;
  return r.record("ProviderSkillRow", r.required("id", &R::id), r.required("displayTitle", &R::display_title),
                  r.required("source", &R::source), r.optional("latestVersion", &R::latest_version));
}

struct ProviderSkillVersionRow {
  std::string version;
  std::optional<std::uint64_t> created_at;
};
inline auto describe(records::For<ProviderSkillVersionRow> r) {
  using R = ProviderSkillVersionRow;
  return r.record("ProviderSkillVersionRow", r.required("version", &R::version),
                  r.optional("createdAt", &R::created_at));
}

// Lenient readings of reply values: a missing or mistyped member takes its default.
ProviderSkillRow skill_from_json(const nlohmann::json& value);
ProviderSkillVersionRow version_from_json(const nlohmann::json& value);

// The key slot's text, or "Anthropic API key not configured".
std::expected<std::string, std::string> anthropic_key(const state::AppState& state);

// The headers of every request, in order: the key, the version, the beta.
net::Request provider_request(std::string method, std::string url, const std::string& key, std::string_view beta);

// "{lead}{status} {reason}: {first 500 bytes of the body, never half a character}", the key the
// request carried shown as "***" (hidden before the cut, so no part of it is left).
std::string error_text(std::string_view lead, int status, std::string_view body, std::string_view key);

// The multipart form: "display_title" (when given), then one "files[]" part per file.
std::vector<net::FormPart> upload_form(const std::optional<std::string>& display_title,
                                       const std::vector<SkillFileInput>& files);

std::expected<std::vector<ProviderSkillRow>, std::string> list_skills(const state::AppState& state,
                                                                      const std::optional<std::string>& source);
std::expected<ProviderSkillRow, std::string> get_skill(const state::AppState& state, const std::string& skill_id);
std::expected<ProviderSkillRow, std::string> create_skill(const state::AppState& state,
                                                          const std::string& display_title,
                                                          const std::vector<SkillFileInput>& files);
std::expected<void, std::string> delete_skill(const state::AppState& state, const std::string& skill_id);
std::expected<std::vector<ProviderSkillVersionRow>, std::string> list_versions(const state::AppState& state,
                                                                               const std::string& skill_id);
std::expected<ProviderSkillVersionRow, std::string> create_version(const state::AppState& state,
                                                                   const std::string& skill_id,
                                                                   const std::vector<SkillFileInput>& files);
std::expected<void, std::string> delete_version(const state::AppState& state, const std::string& skill_id,
                                                const std::string& version);

}  // namespace kestrune::commands::hosted_skills
