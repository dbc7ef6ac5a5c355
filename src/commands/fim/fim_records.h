#pragma once
// The fill-in-the-middle command's request and answer as the page sends and receives them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::fim {

struct FimRequest {
  std::string prefix;
  std::string suffix;
  std::optional<std::string> model;
  std::optional<std::uint32_t> max_tokens;
  std::optional<float> temperature;
  std::optional<std::vector<std::string>> stop;
};
inline auto describe(records::For<FimRequest> r) {
  using R = FimRequest;
  return r.record("FimRequest", r.required("prefix", &R::prefix), r.required("suffix", &R::suffix),
                  r.optional("model", &R::model), r.optional("maxTokens", &R::max_tokens),
                  r.optional("temperature", &R::temperature), r.optional("stop", &R::stop));
}

struct FimResponse {
  std::string completion;
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
};
inline auto describe(records::For<FimResponse> r) {
  using R = FimResponse;
  return r.record("FimResponse", r.required("completion", &R::completion),
                  r.required("inputTokens", &R::input_tokens), r.required("outputTokens", &R::output_tokens));
}

}  // namespace kestrune::commands::fim
