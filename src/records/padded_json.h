#pragma once
// A JSON text as simdjson's on-demand parser takes it: read where it lies when the parser's
// padding is readable past its end (a body whose buffer has room to spare), copied otherwise.

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrune::records {

// `readable`: how many bytes from the text's start may be read (its buffer's capacity). `copy`
// holds the padded copy when one is needed and must outlive the parse.
inline simdjson::padded_string_view padded_json(std::string_view text, std::size_t readable,
                                                std::optional<simdjson::padded_string>& copy) {
  if (readable >= text.size() + simdjson::SIMDJSON_PADDING) {
    return simdjson::padded_string_view(text.data(), text.size(), readable);
  }
  copy.emplace(text);
  return *copy;
}

}  // namespace kestrune::records
