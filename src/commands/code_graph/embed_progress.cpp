/*
 * Sends progress events without letting a failed send stop the work, and turns durations and rates
 * into JSON-ready values.
 */
#include "commands/code_graph/embed_progress.h"

#include <cmath>

#include "shell/app_handle.h"
#include "db/embed_progress_event.h"

namespace kestrune::commands::code_graph {

void emit_embed_progress(shell::AppHandle& app, std::string_view phase, nlohmann::json fields) {
  // A "phase" already among the fields is overwritten.
  fields["phase"] = phase;
  try {
    shell::emit(app, db::kEmbedProgress, fields);
  } catch (const std::exception&) {
  }
}

std::uint64_t whole_ms(std::chrono::nanoseconds elapsed) {
  // 1.2345 s gives 1 x 1000 + 234,500,000 / 1,000,000 = 1234; the rest is cut off, not rounded.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  return static_cast<std::uint64_t>(seconds.count()) * 1000 +
         static_cast<std::uint64_t>((elapsed - seconds).count()) / 1'000'000;
}

nlohmann::json rate_json(double rate) { return std::isfinite(rate) ? nlohmann::json(rate) : nlohmann::json(); }

}  // namespace kestrune::commands::code_graph
