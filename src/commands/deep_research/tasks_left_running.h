#pragma once
// Deep research tasks that no run follows: those the app's last run left queued or in progress.
// OpenAI and Gemini go on with such a task under its stored id, so it is followed again with the
// key the app holds for its provider. A key typed in Settings lives in memory only, so after a
// start without one in the environment there may be none yet: the task then waits for it, the
// page reads why, and it is followed once a key for its provider is set.

#include <optional>
#include <string>

#include "commands/deep_research/deep_research_records.h"
#include "state/app_state.h"

namespace kestrune::commands::deep_research {

// What a task waits for, in words, while it is queued or in progress with no run following it and
// no key set for its provider; nothing otherwise.
std::optional<std::string> waiting_for_key(const DeepResearchTask& task, const state::AppState& state);

}  // namespace kestrune::commands::deep_research
