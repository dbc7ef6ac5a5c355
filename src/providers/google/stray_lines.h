#pragma once
// The lines of a streamed generate-content answer that belong to no event: Google ends a stream
// that fails midway with its error object written out as plain JSON (one object, or the rest of
// a JSON array of them, over one line or several) rather than as a "data:" event. Event lines
// are passed over as they arrive, so a long one is never held twice.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::providers::google::agent {

// Whether `value` is an error object: an "error" member holding a non-empty object or text
// ("error": null, {} or "" says nothing went wrong).
bool is_error_object(const nlohmann::json& value);

class StrayLines {
 public:
  void feed(std::string_view chunk);
  // The body has ended: a last line without its line end counts.
  void finish();
  // The first error object (`{"error": ...}` with something in it) the stray lines hold.
  std::optional<nlohmann::json> error_object() const;

 private:
  void take(std::string_view line);

  std::string line_;      // the stray line being read
  bool skipping_ = false;  // the line being read is an event's (or too long to keep)
  std::string kept_;      // the stray lines so far, each ended by a line feed
};

}  // namespace kestrune::providers::google::agent
