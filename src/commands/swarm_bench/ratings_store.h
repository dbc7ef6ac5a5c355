#pragma once
// The user's model ratings in model-ratings.json (pretty, one object keyed by model id).

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "commands/swarm_bench/bench_records.h"

namespace kestrune::commands::swarm_bench {

// Milliseconds since the epoch; 0 before it.
std::uint64_t wall_clock_ms();

// A missing or unreadable file is no ratings. A file that does not decode is reported ("Failed
// to parse ratings: {}") rather than read as empty, so that the next save cannot drop the
// ratings it holds.
std::expected<ModelRatings, std::string> load_model_ratings();

// Replaces the model's rating and rewrites the file whole (atomically). Saves are serialised, so
// two at once both land.
std::expected<void, std::string> save_model_rating(std::string_view model, double rating, std::string_view notes,
                                                   const std::function<std::uint64_t()>& clock = wall_clock_ms);

}  // namespace kestrune::commands::swarm_bench
