/*
 * Holds the plain data the scanner commands take and return. Each struct is paired with a describe
 * overload that ties its fields to camelCase keys, so a field added to a struct stays out of the
 * described record until it is added there too. Args and request structs come in through the
 * handlers; results go back the same way, with ScanFinding shared by the static and the AI scan.
 */
#pragma once
// The scanners' records: findings, the static scan's answer, the joined text and its cost estimates.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/declare.h"

namespace kestrune::commands::scanner {

struct ScanFinding {
  // The static scan fills this in after the rules have run, with the path relative to the scanned
  // root.
  std::string file;
  std::uint64_t line = 0;
  std::optional<std::uint64_t> end_line;
  std::string severity;
  std::string category;
  std::string message;
  std::optional<std::string> code_snippet;
  // Compares all fields, so two findings that differ just in code_snippet are unequal; a new field
  // joins the comparison by itself.
  bool operator==(const ScanFinding&) const = default;
};
// end_line and code_snippet are std::optional yet are declared with r.required, while
// AiScanRequest's model uses r.optional. The choice is part of the record's declared shape, so the
// C++ type alone doesn't tell which call a field needs.
inline auto describe(records::For<ScanFinding> r) {
  return r.record("ScanFinding", r.required("file", &ScanFinding::file), r.required("line", &ScanFinding::line),
                  r.required("endLine", &ScanFinding::end_line), r.required("severity", &ScanFinding::severity),
                  r.required("category", &ScanFinding::category), r.required("message", &ScanFinding::message),
                  r.required("codeSnippet", &ScanFinding::code_snippet));
}

struct StaticScanResult {
  std::vector<ScanFinding> findings;
  // static_scan sets this to the number of files gathered, which includes those passed over later
  // for their extension or a failed read.
  std::uint64_t files_scanned = 0;
  // Whole milliseconds, cut down: a scan of 0.9 ms reports 0.
  std::uint64_t duration_ms = 0;
};
inline auto describe(records::For<StaticScanResult> r) {
  return r.record("StaticScanResult", r.required("findings", &StaticScanResult::findings),
                  r.required("filesScanned", &StaticScanResult::files_scanned),
                  r.required("durationMs", &StaticScanResult::duration_ms));
}

// What one request over a text would cost with one model; the same record serves every caller
// that prices a text before sending it.
struct CostEstimate {
  std::string provider;
  std::string model;
  double input_cost = 0;
  double output_cost_estimate = 0;
  double total_estimate = 0;
};
using ModelCostEstimate = CostEstimate;
// ModelCostEstimate is an alias of the same type, so this overload serves it too, and the record
// name stays "CostEstimate" under either name.
inline auto describe(records::For<CostEstimate> r) {
  return r.record("CostEstimate", r.required("provider", &CostEstimate::provider),
                  r.required("model", &CostEstimate::model), r.required("inputCost", &CostEstimate::input_cost),
                  r.required("outputCostEstimate", &CostEstimate::output_cost_estimate),
                  r.required("totalEstimate", &CostEstimate::total_estimate));
}

// The entry type of ConcatenateResult::files. It carries a file's counts but no text; the text is
// in the result's content.
struct ConcatenatedFile {
  std::string path;
  std::string language;
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
};
inline auto describe(records::For<ConcatenatedFile> r) {
  return r.record("ConcatenatedFile", r.required("path", &ConcatenatedFile::path),
                  r.required("language", &ConcatenatedFile::language), r.required("lines", &ConcatenatedFile::lines),
                  r.required("bytes", &ConcatenatedFile::bytes));
}

struct ConcatenateResult {
  std::string content;
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t total_lines = 0;
  // By the rule stated at estimate_tokens, 8 bytes / 3.5 is about 2.29 and counts as 3 tokens. It
  // is an estimate from the length, not a tokenizer's count.
  std::uint64_t estimated_tokens = 0;
  std::vector<CostEstimate> cost_estimates;
  std::vector<ConcatenatedFile> files;
};
inline auto describe(records::For<ConcatenateResult> r) {
  return r.record("ConcatenateResult", r.required("content", &ConcatenateResult::content),
                  r.required("fileCount", &ConcatenateResult::file_count),
                  r.required("totalBytes", &ConcatenateResult::total_bytes),
                  r.required("totalLines", &ConcatenateResult::total_lines),
                  r.required("estimatedTokens", &ConcatenateResult::estimated_tokens),
                  r.required("costEstimates", &ConcatenateResult::cost_estimates),
                  r.required("files", &ConcatenateResult::files));
}

// path may name a single file or a folder; static_scan checks that it exists and tells the two
// apart.
struct StaticScanArgs {
  std::string path;
};
inline auto describe(records::For<StaticScanArgs> r) {
  return r.record("StaticScanArgs", r.required("path", &StaticScanArgs::path));
}

// mode is free text at this level: the record accepts any string, and the values with a meaning
// are listed at concatenate_path.
struct ConcatenatePathArgs {
  std::string path;
  std::string mode;
};
inline auto describe(records::For<ConcatenatePathArgs> r) {
  return r.record("ConcatenatePathArgs", r.required("path", &ConcatenatePathArgs::path),
                  r.required("mode", &ConcatenatePathArgs::mode));
}

struct AiScanRequest {
  std::string path;
  std::string provider;
  // The one field in these records declared with r.optional, so a caller may leave the key out.
  std::optional<std::string> model;
};
inline auto describe(records::For<AiScanRequest> r) {
  return r.record("AiScanRequest", r.required("path", &AiScanRequest::path),
                  r.required("provider", &AiScanRequest::provider), r.optional("model", &AiScanRequest::model));
}

// Wraps the request so that the arguments have the single key "request", with path, provider and
// model one level below it. The handler passes on just the inner struct.
struct AiScanArgs {
  AiScanRequest request;
};
inline auto describe(records::For<AiScanArgs> r) {
  return r.record("AiScanArgs", r.required("request", &AiScanArgs::request));
}

struct AiScanResult {
  std::vector<ScanFinding> findings;
  // 32-bit counts, while ConcatenateResult's estimated_tokens has 64 bits; a value taken from
  // there has to be narrowed.
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  // Always present in the result, although the request's model may be absent.
  std::string model_used;
  double cost = 0;
};
inline auto describe(records::For<AiScanResult> r) {
  return r.record("AiScanResult", r.required("findings", &AiScanResult::findings),
                  r.required("inputTokens", &AiScanResult::input_tokens),
                  r.required("outputTokens", &AiScanResult::output_tokens),
                  r.required("modelUsed", &AiScanResult::model_used), r.required("cost", &AiScanResult::cost));
}

// One element of the array the model is asked for; other members are ignored.
struct RawFinding {
  std::string file;
  std::uint64_t line = 0;
  std::string severity;
  std::string category;
  std::string message;
};
// The keys match ScanFinding's, without endLine and codeSnippet, and all five are required of an
// element.
inline auto describe(records::For<RawFinding> r) {
  return r.record("RawFinding", r.required("file", &RawFinding::file), r.required("line", &RawFinding::line),
                  r.required("severity", &RawFinding::severity), r.required("category", &RawFinding::category),
                  r.required("message", &RawFinding::message));
}

}  // namespace kestrune::commands::scanner
