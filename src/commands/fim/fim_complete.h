#pragma once
// The text between a prefix and a suffix: through the maker's service (marker tokens in one chat
// message) in managed mode, else posted with the Gemini key to the FIM address, a setting whose
// default is Google's API host (which has no such path: set a FIM-capable address there).

#include <expected>
#include <string>

#include "commands/fim/fim_records.h"
#include "state/app_state.h"

namespace kestrune::commands::fim {

std::string fim_base_url();
void set_fim_base_url(std::string url);

std::expected<FimResponse, std::string> fim_complete(const FimRequest& request, const state::AppState& state);

}  // namespace kestrune::commands::fim
