#pragma once
// A model's answer as parsed JSON: through the maker's service when managed mode is on (prompts
// built and the JSON cut out of the reply here), else through the toolkit with the user's key.

#include <expected>
#include <string>
#include <string_view>

#include "commands/structured/structured_records.h"
#include "state/app_state.h"

namespace kestrune::commands::structured {

// The managed road's model when the request names none.
std::string default_managed_model(std::string_view provider);

// The system text asking for bare JSON, naming the schema when there is one.
std::string structured_system_text(const StructuredRequest& request);

// The reply's JSON: the whole trimmed text, else the text inside one ``` / ```json fence, else
// "Failed to parse structured JSON response: {}\nRaw: {}". No embedded object is searched for.
std::expected<nlohmann::json, std::string> extract_structured_json(const std::string& reply);

std::expected<StructuredResponse, std::string> structured_generate(const StructuredRequest& request,
                                                                   const state::AppState& state);

}  // namespace kestrune::commands::structured
