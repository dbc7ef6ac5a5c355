#pragma once
// One ingest's progress, event by event: "started", "file_processed", "writing", "completed",
// "error". The same record is the payload of "graph-ingest-progress" and, completed, the answer.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "records/declare.h"

namespace kestrune::ingest {

struct Started {
  std::uint64_t total_files = 0;
};
struct FileProcessed {
  std::string path;
  std::uint64_t functions = 0;
  std::uint64_t current = 0;
  std::uint64_t total = 0;
};
struct Writing {
  std::uint64_t files = 0;
  std::uint64_t functions = 0;
  std::uint64_t calls = 0;
};
struct Completed {
  std::uint64_t files = 0;
  std::uint64_t functions = 0;
  std::uint64_t call_edges = 0;
  std::uint64_t containment_edges = 0;
  std::uint64_t duration_ms = 0;
};
struct Error {
  std::string message;
};

struct IngestProgress : std::variant<Started, FileProcessed, Writing, Completed, Error> {
  using variant::variant;
};
inline auto describe(records::For<IngestProgress> e) {
  return e.internally_tagged(
      "IngestProgress", "type", e.fields<Started>("Started", "started", e.required("total_files", &Started::total_files)),
      e.fields<FileProcessed>("FileProcessed", "file_processed", e.required("path", &FileProcessed::path),
                              e.required("functions", &FileProcessed::functions),
                              e.required("current", &FileProcessed::current),
                              e.required("total", &FileProcessed::total)),
      e.fields<Writing>("Writing", "writing", e.required("files", &Writing::files),
                        e.required("functions", &Writing::functions), e.required("calls", &Writing::calls)),
      e.fields<Completed>("Completed", "completed", e.required("files", &Completed::files),
                          e.required("functions", &Completed::functions),
                          e.required("call_edges", &Completed::call_edges),
                          e.required("containment_edges", &Completed::containment_edges),
                          e.required("duration_ms", &Completed::duration_ms)),
      e.fields<Error>("Error", "error", e.required("message", &Error::message)));
}

// A text in the logs' debug form: between double quotes, with quotes, backslashes and line,
// return and tab characters escaped.
std::string debug_quoted(std::string_view text);

// The structure form for logs: FileProcessed { path: "a.go", functions: 3, current: 1, total: 10 }.
std::string debug_form(const IngestProgress& event);

}  // namespace kestrune::ingest
