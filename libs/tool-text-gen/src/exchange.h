#pragma once
// The one HTTP exchange every provider call makes: POST a JSON body, read the whole answer,
// decode it as JSON whatever the status, and turn a status outside 2xx into the provider's status
// message.

#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "tool_text_gen/types.h"

namespace text_gen::detail {

struct ExchangeTexts {
  std::string call_failed;   // "Failed to call Anthropic API"
  std::string parse_failed;  // "Failed to parse Anthropic response"
  std::string status_prefix;  // "Anthropic API error"
};

ProviderResult<nlohmann::json> post_json(const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                                         const nlohmann::json& body, const ExchangeTexts& texts,
                                         std::stop_token stop = {});

// A non-negative JSON integer as an unsigned 32-bit count; anything else 0.
std::uint32_t token_count(const nlohmann::json& object, const char* key);
// The member when it is a text, else empty.
std::string text_member(const nlohmann::json& object, const char* key);
// The 32-bit temperature widened, as it is sent.
nlohmann::json temperature_value(float temperature);

}  // namespace text_gen::detail
