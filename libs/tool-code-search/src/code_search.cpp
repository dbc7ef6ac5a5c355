/*
 * Searches files line by line with RE2. code_search_prepare compiles the pattern once, plus a
 * looser form that can rule out a whole block of lines; code_search then filters the walked files
 * by type, glob and policy, and hands each survivor to one of two scanners. search_streaming works
 * block by block, while search_with_context holds the file's lines in memory to reach the
 * neighbours of a match. Both report through each_match, and the visitor's return value decides
 * whether the walk goes on.
 */
#include "tool_code_search/code_search.h"

#include <re2/re2.h>
#include <sys/stat.h>

#include <cctype>
#include <set>

#include "base/glob.h"
#include "base/utf8.h"
#include "tool_code_search/line_reader.h"
#include "tool_code_search/search_walk.h"

namespace tool_code_search {
namespace fs = std::filesystem;
using kestrune::base::GlobPattern;
using kestrune::base::GlobSyntax;
using tool_error::ToolError;

namespace {

RE2::Options regex_options(const CodeSearchInput& input) {
  RE2::Options options;
  // A bad pattern is reported through the returned error, so RE2 need not log it as well.
  options.set_log_errors(false);
  options.set_case_sensitive(!input.case_insensitive);
  return options;
}

// "{a,b}" alternatives written out: "*.{rs,py}" gives "*.rs" and "*.py".
std::vector<std::string> expand_braces(const std::string& glob) {
  // Works on the first brace group and leaves later ones to the recursion. Each call removes one
  // pair of braces, so the recursion ends.
  const auto open = glob.find('{');
  if (open == std::string::npos) return {glob};
  int depth = 0;
  std::size_t close = std::string::npos;
  // Only commas directly inside the outer braces split: "a{b,{c,d}}" gives "ab" and "a{c,d}", and
  // the latter then gives "ac" and "ad".
  std::vector<std::size_t> commas;
  for (std::size_t i = open; i < glob.size() && close == std::string::npos; ++i) {
    if (glob[i] == '{') ++depth;
    else if (glob[i] == '}' && --depth == 0) close = i;
    else if (glob[i] == ',' && depth == 1) commas.push_back(i);
  }
  // A brace that is never closed is ordinary text, and the glob stays as it is.
  if (close == std::string::npos) return {glob};
  std::vector<std::string> out;
  std::size_t from = open + 1;
  // The closing brace acts as one more comma, so the last alternative needs no code of its own.
  commas.push_back(close);
  for (std::size_t comma : commas) {
    for (auto& rest : expand_braces(glob.substr(0, open) + glob.substr(from, comma - from) + glob.substr(close + 1)))
      out.push_back(std::move(rest));
    from = comma + 1;
  }
  return out;
}

// A glob that does not compile is left out without an error, unlike the type matchers in
// code_search, which end the search.
std::vector<GlobPattern> compile_all(const std::vector<std::string>& globs) {
  std::vector<GlobPattern> compiled;
  for (const auto& text : globs)
    if (auto glob = GlobPattern::compile(text, GlobSyntax::Toolkit)) compiled.push_back(std::move(*glob));
  return compiled;
}

bool any_matches(const std::vector<GlobPattern>& globs, std::string_view text) {
  for (const auto& glob : globs)
    if (glob.matches(text)) return true;
  return false;
}

// One line's matches from left to right, none overlapping; an empty match moves on one character.
template <class OnMatch>
void each_match(const RE2& regex, std::string_view line, OnMatch&& on_match) {
  std::size_t position = 0;
  re2::StringPiece found;
  // RE2 gets the whole line and an offset, not a cut-off tail, so "\b" still sees the character
  // before position. The "<=" allows an empty match at the very end of the line.
  while (position <= line.size() &&
         regex.Match(re2::StringPiece(line.data(), line.size()), position, line.size(), RE2::UNANCHORED, &found, 1)) {
    const auto start = static_cast<std::size_t>(found.data() - line.data());
    on_match(start, std::string_view(found.data(), found.size()));
    std::size_t next = start + found.size();
    if (found.empty()) {
      // Without this step an empty match would be found at the same place forever. Example: "x*"
      // on "axb" reports an empty match at 0, "x" at 1, and empty matches at 2 and 3, then stops.
      if (next >= line.size()) break;
      ++next;
      while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
    }
    position = next;
  }
}

// Whether `pattern` may hold "\A", "\z", or a "^" or "$" that a "-m" flag turned back to the
// text's ends. Judged on the text alone and erring towards yes: a literal "\\A" counts too, which
// only costs that search its block test.
bool may_anchor_to_text_ends(std::string_view pattern) {
  if (pattern.find("\\A") != std::string_view::npos || pattern.find("\\z") != std::string_view::npos) return true;
  // Example: "(?i-m:^a)" has the flags "i-m", with an "m" after the minus, and gives true;
  // "(?m-i)" gives false.
  for (auto group = pattern.find("(?"); group != std::string_view::npos; group = pattern.find("(?", group + 2)) {
    // The flags of "(?flags)" or "(?flags:...)": letters with at most one "-".
    std::size_t end = group + 2;
    while (end < pattern.size() && (std::isalpha(static_cast<unsigned char>(pattern[end])) || pattern[end] == '-'))
      ++end;
    const auto flags = pattern.substr(group + 2, end - group - 2);
    const auto minus = flags.find('-');
    if (minus != std::string_view::npos && flags.find('m', minus) != std::string_view::npos) return true;
  }
  return false;
}

// count holds the full number even when matches stays empty because the caller wants only counts
// or file names.
struct FileMatches {
  std::vector<SearchMatch> matches;
  std::uint64_t count = 0;
};

// The file is always read to its end, so count is complete whatever max_results says. opened tells
// an unreadable file from one without matches.
FileMatches search_streaming(const PreparedSearch& search, const char* path, bool& opened) {
  FileMatches result;
  const bool keep = !search.input.files_with_matches && !search.input.count_only;
  std::uint64_t line_number = 0;
  opened = read_line_blocks(path, [&](std::string_view block) {
    // Most blocks hold no match at all: one test over the block saves a test per line. A "\r"
    // would let "$" see the block differently from its lines, so such blocks go line by line.
    if (search.chunk_filter && block.find('\r') == std::string_view::npos &&
        !RE2::PartialMatch(re2::StringPiece(block.data(), block.size()), *search.chunk_filter)) {
      // A skipped block must still move the line count on, or later matches would carry wrong
      // numbers. "a\nb\nc" adds 2 for its line breaks and 1 for the unended last line.
      for (char c : block) line_number += c == '\n';
      if (!block.empty() && block.back() != '\n') ++line_number;
      return true;
    }
    // One check of the whole block spares a check per line when, as usual, it is all UTF-8.
    const bool block_valid = kestrune::base::is_valid_utf8(block);
    for_each_line(block, [&](std::string_view line) {
      ++line_number;
      // Counted above but not searched, so the numbers of the lines after it stay right.
      if (!block_valid && !kestrune::base::is_valid_utf8(line)) return;
      each_match(*search.regex, line, [&](std::size_t start, std::string_view text) {
        ++result.count;
        if (!keep) return;
        SearchMatch match;
        match.line_number = line_number;
        // start counts bytes from 0. In "é=" the "=" starts at byte 2, as "é" takes two, and its
        // column is 3.
        match.column = start + 1;
        match.line = std::string(line);
        match.matched_text = std::string(text);
        result.matches.push_back(std::move(match));
      });
    });
    return true;
  });
  return result;
}

FileMatches search_with_context(const PreparedSearch& search, const char* path, bool& opened) {
  std::vector<std::string> lines;
  opened = read_line_blocks(path, [&](std::string_view block) {
    for_each_line(block, [&](std::string_view line) {
      // A line that is not UTF-8 leaves an empty string in its place, so index i still means line
      // i + 1 and context lines do not shift.
      lines.emplace_back(kestrune::base::is_valid_utf8(line) ? line : std::string_view());
    });
    return true;
  });
  FileMatches result;
  const auto& input = search.input;
  const bool keep = !input.files_with_matches && !input.count_only;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    each_match(*search.regex, lines[i], [&](std::size_t start, std::string_view text) {
      ++result.count;
      if (!keep) return;
      SearchMatch match;
      match.line_number = i + 1;
      match.column = start + 1;
      match.line = lines[i];
      match.matched_text = std::string(text);
      // The test comes before the subtraction because the values are unsigned. With context_before
      // 3, the second line (i = 1) starts at 0; the sixth (i = 5) starts at 2.
      for (std::size_t k = i >= input.context_before ? i - input.context_before : 0; k < i; ++k)
        match.context_before.push_back(lines[k]);
      // Stops at the file's last line, so a match near the end gets fewer lines after it.
      for (std::size_t k = i + 1; k < std::min(lines.size(), i + 1 + input.context_after); ++k)
        match.context_after.push_back(lines[k]);
      result.matches.push_back(std::move(match));
    });
  }
  return result;
}

}  // namespace

tool_error::ToolResult<PreparedSearch> code_search_prepare(const CodeSearchInput& input) {
  const std::string text = input.whole_word ? "\\b" + input.pattern + "\\b" : input.pattern;
  auto options = regex_options(input);
  auto regex = std::make_shared<RE2>(text, options);
  if (!regex->ok()) return std::unexpected(ToolError::invalid_input("Invalid regex pattern: " + regex->error()));
  // Over a block of lines: "^" and "$" at line ends, and nothing that may cross a line break.
  // A pattern anchored to the text's ends sees only the block's ends there, so it has no block
  // test and every line is tried alone.
  std::shared_ptr<RE2> chunk_filter;
  if (!may_anchor_to_text_ends(text)) {
    // regex already holds its own copy of the options, so this changes the block filter alone.
    options.set_never_nl(true);
    chunk_filter = std::make_shared<RE2>("(?m)" + text, options);
    // The filter is only a shortcut: without it the search tries every line and finds the same
    // matches.
    if (!chunk_filter->ok()) chunk_filter.reset();
  }
  return PreparedSearch{input, std::move(regex), std::move(chunk_filter)};
}

tool_error::ToolResult<CodeSearchOutput> code_search(const PreparedSearch& search,
                                                     const tool_file_ops::PathPolicy& policy) {
  const CodeSearchInput& input = search.input;
  auto located = policy.resolve_path(input.path);
  if (!located) return std::unexpected(located.error());
  // The walk starts from the resolved target, while messages and glob paths keep the path as the
  // caller wrote it.
  auto start = tool_file_ops::link_target(*located);
  struct stat info {};
  if (!start || ::stat(start->c_str(), &info) != 0)
    return std::unexpected(ToolError::not_found("Search path does not exist: " + input.path));

  // Extensions may hold braces: "{rs,py}" becomes "*.rs" and "*.py". A file needs to match just
  // one of the types.
  std::vector<GlobPattern> types;
  for (const auto& extension : input.extensions)
    for (const auto& glob : expand_braces("*." + extension)) {
      auto compiled = GlobPattern::compile(glob, GlobSyntax::Labels);
      if (!compiled) return std::unexpected(ToolError::internal("Failed to build type matcher: " + compiled.error()));
      types.push_back(std::move(*compiled));
    }
  const auto includes = compile_all(input.include_globs);
  const auto excludes = compile_all(input.exclude_globs);

  CodeSearchOutput output{.pattern = input.pattern, .path = input.path};
  std::set<std::string> matched_files;
  const bool with_context = input.context_before > 0 || input.context_after > 0;
  const bool single_file = !S_ISDIR(info.st_mode);
  // Cuts the start off each walked path: "/src" and "/src/a/b.rs" leave "/a/b.rs". A start of "/"
  // already ends in the slash, so there the rest has none to remove.
  const std::size_t root_length = start->native().size();
  const fs::path shown_root(input.path);

  walk_search_tree(*start, {.include_hidden = input.include_hidden, .respect_gitignore = input.respect_gitignore},
                   [&](const std::string& native, bool is_link) {
    // The part below the search path, without its leading "/".
    std::string_view relative = single_file ? std::string_view() : std::string_view(native).substr(root_length);
    if (relative.starts_with('/')) relative.remove_prefix(1);
    if (!types.empty()) {
      // Types are matched against the file name alone, globs against the path below.
      const auto slash = native.rfind('/');
      if (!any_matches(types, std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1))) return true;
    }
    const bool filtered = !includes.empty() || !excludes.empty();
    // Globs see the caller's path joined with the relative part: a search of "src" that finds
    // "a/b.rs" tests "src/a/b.rs". The string is built only when a glob needs it.
    const std::string walked = !filtered ? std::string() : single_file ? input.path : (shown_root / std::string(relative)).native();
    if (!includes.empty()) {
      // A path that is not UTF-8 can match no include glob and is dropped here, but the exclude
      // test below lets it through.
      if (!kestrune::base::is_valid_utf8(walked) || !any_matches(includes, walked)) return true;
    }
    if (!excludes.empty() && kestrune::base::is_valid_utf8(walked) && any_matches(excludes, walked)) return true;
    // The policy holds for every file opened: protected names, and a link's target.
    if (is_link ? !policy.resolve_path(native) : !policy.check_pattern_text(native, native)) return true;

    // Counted before the file is opened, so a file that cannot be opened is included.
    ++output.files_searched;
    bool opened = false;
    FileMatches found = with_context ? search_with_context(search, native.c_str(), opened)
                                     : search_streaming(search, native.c_str(), opened);
    // Returning true moves on to the next file; false would end the whole walk.
    if (!opened || found.count == 0) return true;
    const std::string file = kestrune::base::to_utf8_lossy(relative);
    // Adds the file's full count before max_results cuts the list. With a limit of 100, 98 matches
    // held and 5 found, two are added, truncated is set and total_matches is 103.
    output.total_matches += found.count;
    matched_files.insert(file);
    for (auto& match : found.matches) {
      // Reaching the limit exactly is not yet truncation; it takes one match more. When only
      // counts or file names are wanted, found.matches is empty and the limit never applies.
      if (output.matches.size() >= input.max_results) {
        output.truncated = true;
        return false;
      }
      match.file = file;
      output.matches.push_back(std::move(match));
    }
    return true;
  });

  // The set lists each name once and in sorted order, whereas matches follow the order of the
  // walk. A single searched file has the empty name.
  output.files_matched = matched_files.size();
  if (input.files_with_matches) output.files.assign(matched_files.begin(), matched_files.end());
  return output;
}

// ordered_json writes the keys in the order they are set here. Every key is present, with empty
// arrays where nothing was found.
nlohmann::ordered_json to_json(const CodeSearchOutput& output) {
  nlohmann::ordered_json json;
  json["pattern"] = output.pattern;
  json["path"] = output.path;
  json["matches"] = nlohmann::ordered_json::array();
  for (const auto& m : output.matches) {
    nlohmann::ordered_json match;
    match["file"] = m.file, match["line_number"] = m.line_number, match["column"] = m.column, match["line"] = m.line,
    match["matched_text"] = m.matched_text, match["context_before"] = m.context_before,
    match["context_after"] = m.context_after;
    json["matches"].push_back(std::move(match));
  }
  json["files"] = output.files;
  json["total_matches"] = output.total_matches;
  json["files_matched"] = output.files_matched;
  json["files_searched"] = output.files_searched;
  json["truncated"] = output.truncated;
  return json;
}

tool_error::ToolResult<CodeSearchOutput> CodeSearchTool::execute(const tool_file_ops::FileOpsConfig& config,
                                                                 const CodeSearchInput& input) {
  // The pattern is compiled first, so an invalid one is reported before the policy is built or a
  // file touched.
  auto prepared = code_search_prepare(input);
  if (!prepared) return std::unexpected(prepared.error());
  auto policy = tool_file_ops::PathPolicy::create(config.allowed_paths, config.denied_patterns);
  if (!policy) return std::unexpected(policy.error());
  return code_search(*prepared, *policy);
}

}  // namespace tool_code_search
