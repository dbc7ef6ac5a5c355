#pragma once
// The one entry from a file on disk to its records: read, parse with the language's grammar,
// hand the tree to the language's front end. Used by the ingest driver and by re-indexing.

#include <expected>
#include <string>
#include <string_view>

#include "ingest/languages/language.h"
#include "ingest/languages/parsed_records.h"

namespace kestrune::ingest::languages {

// `read_path` is read; `record_path` is what the records carry. Unknown parses nothing and answers
// the line count alone. Errors: the read error ("stream did not contain valid UTF-8" for bytes that
// are not UTF-8), the runtime's language-version error, "tree-sitter parse failed for " + path, or
// the front end's query error.
std::expected<ParsedFile, std::string> parse_file(const std::string& read_path, std::string record_path,
                                                  Language language, bool store_code);

// The same on text already in memory.
std::expected<ParsedFile, std::string> parse_source(std::string_view source, std::string record_path,
                                                    Language language, bool store_code);

}  // namespace kestrune::ingest::languages
