#pragma once
// The component library: user-interface components kept as rows of the database table
// `component`, found by full-text search or by tag.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "records/records.h"

namespace kestrune::commands::component_library {

struct SaveComponentRequest {
  std::string name;
  std::string description;
  std::string code;
  std::string prompt;
  std::string variant_label;
  std::vector<std::string> tags;
};
inline auto describe(records::For<SaveComponentRequest> r) {
  using R = SaveComponentRequest;
  return r.record("SaveComponentRequest", r.required("name", &R::name), r.required("description", &R::description),
                  r.required("code", &R::code), r.required("prompt", &R::prompt),
                  r.required("variantLabel", &R::variant_label), r.required("tags", &R::tags));
}

inline constexpr std::uint64_t kDefaultListLimit = 100;

// Newest first. A search that is not only white space runs the full-text match on name and
// description and, when that fails or finds nothing, a lower-cased substring match; the tag is
// then ignored. Otherwise the tag filter (also an empty tag), otherwise every row.
std::expected<std::vector<nlohmann::json>, std::string> list_components(db::DatabaseHandle& database,
                                                                        const std::optional<std::string>& search,
                                                                        const std::optional<std::string>& tag,
                                                                        std::optional<std::uint64_t> limit);
// The created row, or "No result from CREATE".
std::expected<nlohmann::json, std::string> save_component(db::DatabaseHandle& database,
                                                          const SaveComponentRequest& request);
// `key` is the record's key within the table; "Component not found" when there is no row.
std::expected<nlohmann::json, std::string> get_component(db::DatabaseHandle& database, const std::string& key);
// `id` is the whole record id ("component:key"); one of another table is refused with
// "Invalid component id: {id}". A missing record deletes as success.
std::expected<void, std::string> delete_component(db::DatabaseHandle& database, const std::string& id);

}  // namespace kestrune::commands::component_library
