/*
 * Declares the request and the answer as plain structs, each paired with a describe function that
 * ties its fields to the camelCase keys used on the page's side. Only prompt and provider are
 * required in a request; the other fields are optional, and structured_generate decides what their
 * absence means.
 */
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
// The key strings are the contract with the page: a C++ field can be renamed freely, a key only
// together with the page.
inline auto describe(records::For<StructuredRequest> r) {
  using R = StructuredRequest;
  return r.record("StructuredRequest", r.required("prompt", &R::prompt), r.required("provider", &R::provider),
                  r.defaulted("model", &R::model), r.defaulted("schema", &R::schema),
                  r.defaulted("schemaName", &R::schema_name), r.defaulted("temperature", &R::temperature),
                  r.defaulted("maxTokens", &R::max_tokens), r.defaulted("params", &R::params),
                  r.defaulted("templateName", &R::template_name));
}

// The direct road fills this by position, so reordering the fields means changing that code too.
struct StructuredResponse {
  nlohmann::json content;
  // Stays 0 when the managed reply carries no usage.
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
