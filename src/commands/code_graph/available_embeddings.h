#pragma once
// The embedding files offered for import: "*.jsonl" in the ".embeddings" folders beside the
// program, in the working folder and in its parent.

#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::code_graph {

// [[name, path, size], ...] sorted by name (bytes; equal names keep the folders' order).
nlohmann::json list_embedding_files(const std::vector<std::filesystem::path>& folders);

// The folders searched: the program's own folder (its resources), the working folder and its parent,
// each joined with ".embeddings".
std::vector<std::filesystem::path> embedding_folders();

nlohmann::json list_available_embeddings();

}  // namespace kestrune::commands::code_graph
