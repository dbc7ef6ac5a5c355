/*
 * Takes a file or a text through to a finished ParsedFile. parse_file only adds the reading;
 * parse_source counts lines, picks the grammar, builds the tree and hands it to one front end.
 * Parser and tree live only for that call, which works because the records own their text. The
 * first failure is returned as a string, with no partial result.
 */
#include "ingest/languages/parse_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/utf8.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages {

namespace {

std::expected<std::string, std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is copied first, since building the message may change it.
    const int error = errno;
    return std::unexpected(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  }
  std::ostringstream buffer;
  // An empty file sets the fail bit on buffer, not on in, so it passes the check below and yields
  // empty text.
  buffer << in.rdbuf();
  if (in.bad()) {
    const int error = errno;
    return std::unexpected(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  }
  std::string text = std::move(buffer).str();
  // Checked before parsing because ts_parser_parse_string reads its input as UTF-8.
  if (!base::is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  return text;
}

// Lets unique_ptr release the C object, so each early return below frees it.
struct ParserDeleter {
  void operator()(TSParser* p) const { ts_parser_delete(p); }
};
struct TreeDeleter {
  void operator()(TSTree* t) const { ts_tree_delete(t); }
};

}  // namespace

std::expected<ParsedFile, std::string> parse_source(std::string_view source, std::string record_path,
                                                    Language language, bool store_code) {
  ParsedFile file;
  file.line_count = line_count(source);
  file.language = std::string(database_name(language));
  // Must come before grammar_for, which answers null for Unknown.
  if (language == Language::Unknown) {
    file.path = std::move(record_path);
    return file;
  }
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  const TSLanguage* grammar = grammar_for(language);
  if (!ts_parser_set_language(parser.get(), grammar)) {
    return std::unexpected("Incompatible language version " + std::to_string(ts_language_abi_version(grammar)) +
                           ". Expected minimum " + std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) +
                           ", maximum " + std::to_string(TREE_SITTER_LANGUAGE_VERSION));
  }
  // The null argument means there is no earlier tree to reuse. The length is explicit, so source
  // needs no terminator. Text with syntax errors still gives a tree, with error nodes in it.
  std::unique_ptr<TSTree, TreeDeleter> tree(
      ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<std::uint32_t>(source.size())));
  if (!tree) return std::unexpected("tree-sitter parse failed for " + record_path);

  FrontEndResult output = [&]() -> FrontEndResult {
    switch (language) {
      case Language::Rust: return rust::parse(source, tree.get(), record_path, store_code);
      case Language::TypeScript:
      case Language::JavaScript:
        // The two languages share this front end; the name passed in tells it which one the file
        // is.
        return typescript::parse(source, tree.get(), record_path, store_code, database_name(language));
      case Language::Python: return python::parse(source, tree.get(), record_path, store_code);
      case Language::Zig: return zig::parse(source, tree.get(), record_path, store_code);
      case Language::Go: return go::parse(source, tree.get(), record_path, store_code);
      case Language::C: return c::parse(source, tree.get(), record_path, store_code);
      case Language::Cpp: return cpp::parse(source, tree.get(), record_path, store_code);
      case Language::Swift: return swift::parse(source, tree.get(), record_path, store_code);
      case Language::Unknown: break;
    }
    return FrontEndOutput{};
  }();
  if (!output) return std::unexpected(std::move(output.error()));
  // Moved only now: the front ends and the error text above still read record_path.
  file.path = std::move(record_path);
  file.functions = std::move(output->functions);
  file.calls = std::move(output->calls);
  return file;
}

std::expected<ParsedFile, std::string> parse_file(const std::string& read_path, std::string record_path,
                                                  Language language, bool store_code) {
  // This local owns the text that parse_source only views, so it has to live until that call
  // returns.
  auto text = read_text(read_path);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_source(*text, std::move(record_path), language, store_code);
}

}  // namespace kestrune::ingest::languages
