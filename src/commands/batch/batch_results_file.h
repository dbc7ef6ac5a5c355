#pragma once
// Batch results kept in the project: "<project>/.kestrune/batches/{batch_id}_results.jsonl", one
// row a line, appended on every retrieval.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "commands/batch/batch_rows.h"

namespace kestrune::commands::batch {

// The file's path text. A batch id holding "/" or NUL (it may come from a model) is refused like
// a path outside the project. Each line goes out in one append write, so two fetches saving at
// once never break each other's lines. Errors: "Failed to open results file: {reason}".
std::expected<std::string, std::string> save_batch_results(std::string_view project, std::string_view batch_id,
                                                           std::span<const BatchResult> rows);
// The same with the rows already written, each line ending in "\n".
std::expected<std::string, std::string> save_batch_result_lines(std::string_view project, std::string_view batch_id,
                                                                std::string_view lines);

}  // namespace kestrune::commands::batch
