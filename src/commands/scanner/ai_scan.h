#pragma once
// The AI code scan: the concatenated code of a path reviewed by a model, through the maker's
// service when managed mode is on, otherwise directly at the provider with the user's key.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/scanner/scan_records.h"
#include "state/app_state.h"

namespace kestrune::commands::scanner {

// The system prompt of every scan.
extern const std::string_view kAiScanSystemPrompt;

// The model used when the request names none, in both modes.
std::string ai_scan_default_model(std::string_view provider);

// The findings of a model's reply: the outermost bracketed array, or one "parse_error" finding
// when that array does not decode. Never fails.
std::vector<ScanFinding> parse_ai_findings(std::string_view reply);

std::expected<AiScanResult, std::string> ai_scan(const AiScanRequest& request, const state::AppState& state);

}  // namespace kestrune::commands::scanner
