#pragma once
// Opening the knowledge store when the application starts.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "knowledge/store.h"

namespace kestrune::knowledge {

inline constexpr const char* kKnowledgeFileName = "knowledge.db";

// Opens knowledge.db in the data folder ("." when it is unknown). When that fails the error is
// logged and an in-memory store takes its place for the whole run; the error result means not
// even that could be opened, and start-up must stop with its text.
std::expected<SharedKnowledgeStore, std::string> open_store_at_startup(
    const std::optional<std::filesystem::path>& data_dir);

}  // namespace kestrune::knowledge
