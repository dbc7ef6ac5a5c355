/*
 * Turns ingest progress events into one-line text for logs. debug_form visits the event and picks
 * the struct-like form by its type. The free text in it, a path or an error message, goes through
 * debug_quoted, so that a line break or a quote inside it can't split the log line or end the
 * quoted part early.
 */
#include "ingest/progress.h"

#include <nlohmann/json.hpp>

namespace kestrune::ingest {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Other bytes go through as they are. Working byte by byte is fine for UTF-8, since no byte
      // of a multi-byte character equals one of the escaped ones.
      default: out.push_back(c);
    }
  }
  return out + "\"";
}

std::string debug_form(const IngestProgress& event) {
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  return std::visit(
      [&](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Started>) {
          return "Started { total_files: " + n(e.total_files) + " }";
        } else if constexpr (std::is_same_v<E, FileProcessed>) {
          return "FileProcessed { path: " + debug_quoted(e.path) + ", functions: " + n(e.functions) +
                 ", current: " + n(e.current) + ", total: " + n(e.total) + " }";
        } else if constexpr (std::is_same_v<E, Writing>) {
          return "Writing { files: " + n(e.files) + ", functions: " + n(e.functions) + ", calls: " + n(e.calls) +
                 " }";
        } else if constexpr (std::is_same_v<E, Completed>) {
          return "Completed { files: " + n(e.files) + ", functions: " + n(e.functions) + ", call_edges: " +
                 n(e.call_edges) + ", containment_edges: " + n(e.containment_edges) + ", duration_ms: " +
                 n(e.duration_ms) + " }";
        } else {
          // The branch for what is left of the variant: a new alternative without a message member
          // would fail to compile here.
          return "Error { message: " + debug_quoted(e.message) + " }";
        }
      },
      static_cast<const IngestProgress::variant&>(event));
}

}  // namespace kestrune::ingest
