#pragma once
// xAI results pages written straight into the answer's text, without building parsed values:
// each row comes out exactly as the records writer writes the row the parsing road decodes
// (object keys in ascending byte order with the last of a repeated key kept, numbers and strings
// spelt as that writer spells them). A page this reader is not sure of adds nothing and is left
// to the parsing road, so the two roads always answer the same bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/batch/batch_rows.h"
#include "commands/batch/batch_usage.h"

namespace kestrune::commands::batch {

inline constexpr std::string_view kOpening = R"({"succeeded":[)";

struct WrittenResults {
  // Each side's rows in their JSON form, joined by ","; `*_ends` holds where each row ends. The
  // succeeded rows follow the answer's opening, so the answer is made without copying them.
  std::string succeeded{kOpening}, failed;
  std::vector<std::size_t> succeeded_ends, failed_ends;
  // The succeeded rows' usage as `batch_result_usage` reads it.
  BatchUsage usage;

  // A row the parsing road decoded, on the page's "succeeded" side or its "failed" one.
  void add(const BatchResult& row, bool succeeded_side);
  // The rows as the results file keeps them: each on its own line, succeeded first.
  std::string lines() const;
  // The whole page answer, {"succeeded":[…],"failed":[…],"paginationToken":null}; the rows are
  // moved out.
  std::string take_answer();
};

// Adds one page's rows (its "succeeded", then its "failed") and sets `token` to its
// "pagination_token" when that is a string. False, with nothing added, for any body the reader
// is not sure it reads as the parsing road does. `spare`: bytes readable past the body's end (its
// buffer's unused capacity); with enough of them the page is read where it lies, not copied.
bool write_xai_results_page(std::string_view body, WrittenResults& into, std::optional<std::string>& token,
                            std::size_t spare = 0);

}  // namespace kestrune::commands::batch
