#pragma once
// Two small readers over converted JSON: code-function ids out of graph traversal rows, and
// the vectors of an embedding server's answer.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::db {

// Every "code_function:..." text, nested lists flattened in order, plus the text `id` of each
// object met (whatever table it names).
std::vector<std::string> collect_code_function_ids(const std::vector<nlohmann::json>& values);

// One vector per item of "embeddings": the numbers of an item's "embedding" list as 32-bit
// floats, or an empty vector for an item of another shape.
std::expected<std::vector<std::vector<float>>, std::string> parse_embeddings_response(const nlohmann::json& answer);

}  // namespace kestrune::db
