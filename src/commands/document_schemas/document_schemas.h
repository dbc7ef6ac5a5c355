#pragma once
// The shapes of the business documents an agent prepares for PDF generation: one strict JSON
// schema per document type (four shapes for ten types), handed to the model as its output format.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kestrune::commands::document_schemas {

// The schema of `document_type` (exact name), or none. Object members are sorted by key; every
// object schema requires all its properties, nullable ones included, and allows no others.
std::optional<nlohmann::json> document_schema(std::string_view document_type);

// {"anyOf": [{"type": "string"}, {"type": "null"}]}
nlohmann::json nullable_string_schema();

}  // namespace kestrune::commands::document_schemas
