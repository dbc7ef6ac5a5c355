#pragma once
// The provider label of a model id, used for the usage rows and the summary's provider groups.

#include <string_view>

namespace kestrune::commands::usage {

// One of "xAI", "Anthropic", "DeepSeek", "Z.ai", "Google", "OpenAI"; "xAI" when nothing matches.
std::string_view provider_for_model(std::string_view model);

}  // namespace kestrune::commands::usage
