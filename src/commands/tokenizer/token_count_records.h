/*
 * Plain value types, each paired with a describe function that ties its members to the keys they
 * travel under. The counting functions fill them and the command handlers return them, so the
 * numbers here are finished results and nothing is computed on this side. A key is a separate
 * string from its member: renaming a member leaves the key as it was, while changing the key
 * changes what the receiver sees.
 */
#pragma once
// The token count answers as the user interface receives them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::tokenizer {

struct TokenCount {
  std::uint64_t tokens = 0;
  // Code points, not bytes: "né" has 2 chars and 3 bytes.
  std::uint64_t chars = 0;
  std::uint64_t bytes = 0;
  std::string model;  // the tokenizer id that counted
};
inline auto describe(records::For<TokenCount> r) {
  return r.record("TokenCount", r.required("tokens", &TokenCount::tokens), r.required("chars", &TokenCount::chars),
                  r.required("bytes", &TokenCount::bytes), r.required("model", &TokenCount::model));
}

// One item per input text, in input order.
struct TokenBatchCount {
  std::vector<TokenCount> items;
  TokenCount total;  // sums; the batch's tokenizer id
};
inline auto describe(records::For<TokenBatchCount> r) {
  return r.record("TokenBatchCount", r.required("items", &TokenBatchCount::items),
                  r.required("total", &TokenBatchCount::total));
}

struct AllModelsTokenCount {
  std::string text_preview;
  // A tokenizer that did not load has no entry here, rather than a zero.
  std::map<std::string, std::uint64_t> counts;  // tokenizer id -> tokens
  std::uint64_t chars = 0;
  std::uint64_t bytes = 0;
};
inline auto describe(records::For<AllModelsTokenCount> r) {
  return r.record("AllModelsTokenCount", r.required("text_preview", &AllModelsTokenCount::text_preview),
                  r.required("counts", &AllModelsTokenCount::counts), r.required("chars", &AllModelsTokenCount::chars),
                  r.required("bytes", &AllModelsTokenCount::bytes));
}

struct TokenizerInfo {
  std::string id;
  std::vector<std::string> aliases;
  std::uint64_t vocab_size = 0;
};
inline auto describe(records::For<TokenizerInfo> r) {
  return r.record("TokenizerInfo", r.required("id", &TokenizerInfo::id), r.required("aliases", &TokenizerInfo::aliases),
                  r.required("vocab_size", &TokenizerInfo::vocab_size));
}

}  // namespace kestrune::commands::tokenizer
