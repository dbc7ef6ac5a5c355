#pragma once
// What a front end makes of one file: its symbols (functions, methods, types, macros ...) and the
// calls inside recorded bodies. All text is owned; nothing points back into the source or tree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/declare.h"

namespace kestrune::ingest::languages {

struct ParsedFunction {
  std::string name;
  std::string file;
  std::string qualified_id;
  std::uint64_t line_start = 0;
  std::uint64_t line_end = 0;
  std::string language;
  std::vector<std::string> tags;
  std::optional<std::string> code;
};
inline auto describe(records::For<ParsedFunction> r) {
  using F = ParsedFunction;
  return r.record("ParsedFunction", r.required("name", &F::name), r.required("file", &F::file),
                  r.required("qualified_id", &F::qualified_id), r.required("line_start", &F::line_start),
                  r.required("line_end", &F::line_end), r.required("language", &F::language),
                  r.required("tags", &F::tags), r.optional("code", &F::code));
}

struct ParsedCall {
  std::string caller_qualified_id;
  std::string callee_name;
};
inline auto describe(records::For<ParsedCall> r) {
  return r.record("ParsedCall", r.required("caller_qualified_id", &ParsedCall::caller_qualified_id),
                  r.required("callee_name", &ParsedCall::callee_name));
}

struct ParsedFile {
  std::string path;
  std::string language;
  std::uint64_t line_count = 0;
  std::vector<ParsedFunction> functions;
  std::vector<ParsedCall> calls;
};
inline auto describe(records::For<ParsedFile> r) {
  return r.record("ParsedFile", r.required("path", &ParsedFile::path), r.required("language", &ParsedFile::language),
                  r.required("line_count", &ParsedFile::line_count), r.required("functions", &ParsedFile::functions),
                  r.required("calls", &ParsedFile::calls));
}

// What one front end returns for one file.
struct FrontEndOutput {
  std::vector<ParsedFunction> functions;
  std::vector<ParsedCall> calls;
};

}  // namespace kestrune::ingest::languages
