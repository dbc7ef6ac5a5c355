#pragma once
// The static scan and the path concatenation: no model, no database, one pass each.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/scanner/scan_records.h"

namespace kestrune::commands::scanner {

std::expected<StaticScanResult, std::string> static_scan(const StaticScanArgs& args);

// Mode "file", "folder" or "project" (the last two alike); the AI scan gathers its text here too.
std::expected<ConcatenateResult, std::string> concatenate_path(const std::string& path, const std::string& mode);

// Fence language by lower-cased extension; "text" for anything else.
std::string_view language_for_extension(std::string_view ext);

// The four fixed models' prices for one request over `tokens` input tokens.
std::vector<CostEstimate> estimate_model_costs(std::uint64_t tokens);

// Whole-text byte length / 3.5, rounded up.
std::uint64_t estimate_tokens(std::uint64_t bytes);

}  // namespace kestrune::commands::scanner
