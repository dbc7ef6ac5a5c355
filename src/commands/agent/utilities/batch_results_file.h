#pragma once
// Batch results kept in the project: "<project>/.kestrune/batches/{batch_id}_results.jsonl", one
// row a line, appended on every retrieval.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "commands/batch/xai_batches.h"

namespace kestrune::commands::agent::utilities {

// The file's path text. A batch id holding "/" or NUL (it comes from the model) is refused like
// a path outside the project. Errors: "Failed to open results file: {reason}".
std::expected<std::string, std::string> save_batch_results(std::string_view project, std::string_view batch_id,
                                                           std::span<const batch::BatchResultRow> rows);

}  // namespace kestrune::commands::agent::utilities
