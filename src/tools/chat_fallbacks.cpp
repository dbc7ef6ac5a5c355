// The chat tool loop's fallbacks, the brave tools through the maker's service and the voice
// session id.
#include <future>
#include <random>

#include "tools/fallbacks.h"
#include "net/api_origin.h"
#include "trellion/sdk/search.h"

namespace kestrune::commands::agent::support {
namespace {

std::optional<std::string> text_argument(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::uint64_t> count_argument(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::int64_t>();
  return std::nullopt;
}

trellion::sdk::SearchAnswerRequest answer_request(std::string_view query) {
  trellion::sdk::SearchAnswerRequest request;
  request.messages.push_back({"user", std::string(query)});
  return request;
}

}  // namespace

std::string openai_base_address(const std::optional<std::string>& resolved_base) {
  return resolved_base ? net::api_origin(*resolved_base) : std::string(kOpenAiPublicBase);
}

std::string gemini_base_address(const std::optional<std::string>& resolved_base) {
  return resolved_base.value_or(std::string(kGeminiPublicBase));
}

std::string image_provider(const std::optional<std::string>& image_model, const nlohmann::json& arguments) {
  if (image_model) return *image_model;
  return text_argument(arguments, "provider").value_or("xai");
}

std::string video_provider(const std::optional<std::string>& video_model, const nlohmann::json& arguments) {
  if (video_model) return *video_model;
  return text_argument(arguments, "provider").value_or("grok_video");
}

std::optional<std::string> aspect_ratio(const std::optional<std::string>& settings_ratio,
                                        const nlohmann::json& arguments) {
  if (settings_ratio) return settings_ratio;
  return text_argument(arguments, "aspect_ratio");
}

std::uint64_t video_duration_seconds(const std::optional<std::uint8_t>& settings_duration,
                                     const nlohmann::json& arguments) {
  if (settings_duration) return *settings_duration;
  if (auto seconds = count_argument(arguments, "duration_seconds")) return std::min<std::uint64_t>(*seconds, 10);
  return 8;
}

std::optional<std::pair<std::string, std::string>> managed_video_route(bool managed_mode,
                                                                       const std::optional<std::string>& managed_key,
                                                                       std::string_view service_base) {
  if (!managed_mode || !managed_key || managed_key->empty()) return std::nullopt;
  return std::pair{*managed_key, std::string(service_base) + "/openai"};
}

std::string brave_search_text(const std::optional<std::string>& answer, const std::vector<SearchSource>& sources,
                              const std::optional<std::string>& error) {
  if (error) return "Search error: " + *error;
  std::string text;
  if (answer) text += "**Answer:** " + *answer + "\n\n";
  if (!sources.empty()) {
    text += "**Sources:**\n";
    for (std::size_t i = 0; i < sources.size() && i < 5; ++i)
      text += "- [" + sources[i].title + "](" + sources[i].url + ") — " + sources[i].snippet + "\n";
  }
  return text.empty() ? "No results found." : text;
}

std::string brave_search_through_service(const trellion::sdk::TrellionClient& client, std::string_view query) {
  auto answer_call = std::async(std::launch::async, [&client, request = answer_request(query)] {
    return trellion::sdk::search_answer(client, request);
  });
  auto web = trellion::sdk::search_web(client, trellion::sdk::WebSearchRequest{.query = std::string(query), .count = 5});
  auto answered = answer_call.get();
  std::optional<std::string> answer;
  if (answered) answer = trellion::sdk::first_answer(*answered);
  std::vector<SearchSource> sources;
  if (web)
    for (const auto& result : web->web) sources.push_back({result.title, result.url, result.description, std::nullopt});
  return brave_search_text(answer, sources);
}

std::string brave_answer_through_service(const trellion::sdk::TrellionClient& client, std::string_view query) {
  auto answered = trellion::sdk::search_answer(client, answer_request(query));
  if (!answered) return "Search error: " + answered.error().text();
  return trellion::sdk::first_answer(*answered).value_or("");
}

std::string voice_session_id(const std::optional<std::string>& configured) {
  if (configured) return *configured;
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::uniform_int_distribution<int> nibble(0, 15);
  std::string id;
  for (int i = 0; i < 32; ++i) {
    int value = nibble(device);
    if (i == 12) value = 4;                // version
    if (i == 16) value = 8 | (value & 3);  // variant 10xx
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += kHex[value];
  }
  return id;
}

}  // namespace kestrune::commands::agent::support
