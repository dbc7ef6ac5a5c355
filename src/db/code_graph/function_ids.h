#pragma once
// Function ids as the page and the agents hand them over ("code_function:" and a key), turned into
// record-id values that are bound, never pasted into statement text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/value.h"

namespace kestrune::db::code_graph {

inline constexpr std::string_view kFunctionTable = "code_function";

// The record id of "code_function:{key}" with a non-empty key (a key written between ⟨⟩ or
// backquotes loses them; digits only is an integer key). Anything else: nothing.
std::optional<surreal::RecordId> function_record_id(std::string_view id);

// "Invalid function id: " and the id.
std::string invalid_function_id(std::string_view id);

// Record-id texts found in query rows: texts beginning "code_function:", the same inside nested
// lists (in place), and the text `id` of objects.
std::vector<std::string> code_graph_merge_rows(const std::vector<nlohmann::json>& rows);

}  // namespace kestrune::db::code_graph
