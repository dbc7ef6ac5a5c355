#pragma once
// One tool or service call as a line of the tool-use log (logs/tool-use.jsonl under the data
// folder), and the shortening that the writers apply to its free texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace kestrune::commands::tool_log {

struct ToolLogEntry {
  std::string ts;
  std::string tool;
  std::string source;
  std::string provider;
  std::string model;
  std::string status;  // "ok", "error", or one of the page fetch's "ok_..." outcomes
  std::optional<std::string> error;
  std::uint64_t duration_ms = 0;
  std::string input_summary;
  std::string output_summary;
  std::optional<std::uint16_t> http_status;
  std::optional<std::uint32_t> tokens_in;
  std::optional<std::uint32_t> tokens_out;
  std::optional<std::uint32_t> images_count;
  std::optional<std::uint32_t> video_seconds;
  std::optional<double> cost;
  std::optional<std::string> route;
};

// Keys in line order; an absent optional is left out of the line, and reads back absent when
// missing or null. Keys outside the record are ignored.
inline auto describe(records::For<ToolLogEntry> r) {
  using E = ToolLogEntry;
  return r.record("ToolLogEntry", r.required("ts", &E::ts), r.required("tool", &E::tool),
                  r.required("source", &E::source), r.required("provider", &E::provider),
                  r.required("model", &E::model), r.required("status", &E::status), r.omitted("error", &E::error),
                  r.required("durationMs", &E::duration_ms), r.required("inputSummary", &E::input_summary),
                  r.required("outputSummary", &E::output_summary), r.omitted("httpStatus", &E::http_status),
                  r.omitted("tokensIn", &E::tokens_in), r.omitted("tokensOut", &E::tokens_out),
                  r.omitted("imagesCount", &E::images_count), r.omitted("videoSeconds", &E::video_seconds),
                  r.omitted("cost", &E::cost), r.omitted("route", &E::route));
}

// The log's file under the data folder `dir`: dir/logs/tool-use.jsonl.
std::string tool_log_path(const std::string& dir);

// `text` cut to its first two thirds and last third of `max` bytes, on character boundaries,
// with "…[N omitted]…" between them; a text of at most `max` bytes comes back whole.
std::string truncate_middle(std::string_view text, std::size_t max);

}  // namespace kestrune::commands::tool_log
