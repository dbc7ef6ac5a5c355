#pragma once
// The structured-output command's request and answer as the page sends and receives them.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::commands::structured {

struct StructuredRequest {
  std::string prompt;
  std::string provider;
  std::optional<std::string> model;
  std::optional<nlohmann::json> schema;
  std::optional<std::string> schema_name;
  std::optional<std::string> template_name;
  std::optional<std::map<std::string, std::string>> params;
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
};
inline auto describe(records::For<StructuredRequest> r) {
  using R = StructuredRequest;
  return r.record("StructuredRequest", r.required("prompt", &R::prompt), r.required("provider", &R::provider),
                  r.optional("model", &R::model), r.optional("schema", &R::schema),
                  r.optional("schemaName", &R::schema_name), r.optional("templateName", &R::template_name),
                  r.optional("params", &R::params), r.optional("temperature", &R::temperature),
                  r.optional("maxTokens", &R::max_tokens));
}

struct StructuredResponse {
  nlohmann::json content;
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  std::string model;
};
inline auto describe(records::For<StructuredResponse> r) {
  using R = StructuredResponse;
  return r.record("StructuredResponse", r.required("content", &R::content),
                  r.required("inputTokens", &R::input_tokens), r.required("outputTokens", &R::output_tokens),
                  r.required("model", &R::model));
}

}  // namespace kestrune::commands::structured
