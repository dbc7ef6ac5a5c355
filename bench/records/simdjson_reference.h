#pragma once
// The reference decoder: simdjson's on-demand parser filling the same structs as the records
// layer does from the same text (unknown keys skipped, required keys checked, nulls for optional
// members). simdjson 3.0's document has no end check, so text after the value goes unread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_records.h"

namespace kestrune::records::bench {

class SimdjsonReference {
 public:
  // Keeps a padded copy of the text, as simdjson needs, made once outside the timed loop.
  explicit SimdjsonReference(std::string_view text);
  ~SimdjsonReference();

  // Empty on success, otherwise simdjson's error text.
  std::string decode(ChatRequest& out);
  std::string decode(std::vector<GalleryItem>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrune::records::bench
