#pragma once
// The built-in registry of known models (model_registry.json, embedded in the program): parsed
// once on first use and then shared read-only for the life of the process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::pricing {

// One row of the registry. Rates are US dollars per million tokens. Only "api_model_id" is
// required; "margin" may be left out (1.0) but not be null.
struct ModelEntry {
  std::optional<std::string> provider;
  std::optional<std::string> category;
  std::optional<std::string> internal_id;
  std::string api_model_id;
  std::optional<std::string> display_name;
  std::optional<std::uint64_t> context_window;
  std::optional<double> input_per_m;
  std::optional<double> output_per_m;
  std::optional<double> cached_per_m;
  std::optional<double> per_unit_price;
  std::optional<std::string> price_unit;
  std::optional<std::uint32_t> rpm;
  double margin = 1.0;
  std::optional<std::string> route;
  std::optional<std::string> notes;
};

inline auto describe(records::For<ModelEntry> r) {
  return r.record("ModelEntry", r.optional("provider", &ModelEntry::provider),
                  r.optional("category", &ModelEntry::category), r.optional("internal_id", &ModelEntry::internal_id),
                  r.required("api_model_id", &ModelEntry::api_model_id),
                  r.optional("display_name", &ModelEntry::display_name),
                  r.optional("context_window", &ModelEntry::context_window),
                  r.optional("input_per_m", &ModelEntry::input_per_m),
                  r.optional("output_per_m", &ModelEntry::output_per_m),
                  r.optional("cached_per_m", &ModelEntry::cached_per_m),
                  r.optional("per_unit_price", &ModelEntry::per_unit_price),
                  r.optional("price_unit", &ModelEntry::price_unit), r.optional("rpm", &ModelEntry::rpm),
                  r.defaulted("margin", &ModelEntry::margin), r.optional("route", &ModelEntry::route),
                  r.optional("notes", &ModelEntry::notes));
}

// The whole document. Its other top-level keys ("_generated", "_generated_at") are notes and
// are not read. Row order matters: matching takes the earlier row.
struct RegistryFile {
  std::vector<ModelEntry> models;
};

inline auto describe(records::For<RegistryFile> r) {
  return r.record("RegistryFile", r.required("models", &RegistryFile::models));
}

// The text of model_registry.json as built into the program.
std::string_view builtin_registry_text();

// `text` parsed as a registry; a document that does not parse stops the program with
// "model_registry.json is invalid".
RegistryFile registry_or_stop(std::string_view text);

// The built-in registry, parsed on the first call (any concurrent caller waits for that parse).
const RegistryFile& model_registry();

// The registry row for a model identifier, matched without regard to case: the first row whose
// "api_model_id" equals it, else the first whose "internal_id" equals it, else the row with the
// longest "api_model_id" contained in it, else the row with the shortest "api_model_id" that
// contains it (ties go to the earlier row). Null when no row matches.
const ModelEntry* find_model_entry(std::string_view model);

// `text` lower-cased by the full Unicode mapping (no locale rules); bytes that are not UTF-8 are
// kept as they are.
std::string lower_case(std::string_view text);

}  // namespace kestrune::pricing
