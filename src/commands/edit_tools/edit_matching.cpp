#include "commands/edit_tools/edit_matching.h"

#include <expected>
#include <vector>

#include <re2/re2.h>

#include "base/fill.h"
#include "base/utf8.h"
#include "commands/edit_tools/file_text.h"
#include "commands/edit_tools/unified_diff.h"
#include "commands/edit_tools/whitespace.h"

namespace kestrune::commands::edit_tools {
namespace {

constexpr std::string_view kNoMatch =
    "No matches found. Check your search content — make sure it matches the file exactly (including indentation).";

std::uint64_t count_occurrences(std::string_view text, std::string_view needle) {
  std::uint64_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

std::string replaced_at(std::string_view text, std::size_t at, std::size_t length, std::string_view replace) {
  std::string out;
  out.reserve(text.size() - length + replace.size());
  out.append(text.substr(0, at)).append(replace).append(text.substr(at + length));
  return out;
}

Replacement exact_replace(std::string_view text, std::string_view search, std::string_view replace) {
  if (std::size_t at = text.find(search); at != std::string_view::npos)
    return {replaced_at(text, at, search.size(), replace), count_occurrences(text, search)};
  const std::string_view trimmed = base::trim_whitespace(search);
  if (trimmed.empty()) return {};
  if (std::size_t at = text.find(trimmed); at != std::string_view::npos)
    return {replaced_at(text, at, trimmed.size(), replace), 1};
  return {};
}

// A line's content span: [begin, end) without its terminator.
struct LineSpan {
  std::size_t begin;
  std::size_t end;
};
std::vector<LineSpan> line_spans(std::string_view text) {
  std::vector<LineSpan> spans;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t feed = text.find('\n', begin);
    if (feed == std::string_view::npos) {
      spans.push_back({begin, text.size()});
      break;
    }
    std::size_t end = feed > begin && text[feed - 1] == '\r' ? feed - 1 : feed;
    spans.push_back({begin, end});
    begin = feed + 1;
  }
  return spans;
}

Replacement fuzzy_replace(std::string_view text, std::string_view search, std::string_view replace) {
  const auto search_spans = line_spans(search);
  if (search_spans.empty()) return {};
  if (squash_whitespace(text).find(squash_whitespace(search)) == std::string::npos) return {};
  std::vector<std::string> wanted;
  wanted.reserve(search_spans.size());
  for (const auto& span : search_spans)
    wanted.push_back(squash_whitespace(search.substr(span.begin, span.end - span.begin)));
  const auto file_spans = line_spans(text);
  std::vector<std::string> squashed(file_spans.size());
  std::vector<bool> done(file_spans.size(), false);
  auto file_line = [&](std::size_t k) -> const std::string& {
    if (!done[k]) {
      squashed[k] = squash_whitespace(text.substr(file_spans[k].begin, file_spans[k].end - file_spans[k].begin));
      done[k] = true;
    }
    return squashed[k];
  };
  for (std::size_t c = 0; c + wanted.size() <= file_spans.size(); ++c) {
    bool all = true;
    for (std::size_t k = 0; k < wanted.size() && all; ++k) all = file_line(c + k) == wanted[k];
    if (!all) continue;
    const std::size_t begin = file_spans[c].begin;
    const std::size_t end = file_spans[c + wanted.size() - 1].end;
    return {replaced_at(text, begin, end - begin, replace), 1};
  }
  return {};
}

// The replacement with "$1", "$name", "${name}" and "$$" filled from the match's groups; a group
// that does not exist or did not take part gives nothing.
std::string expand_template(std::string_view replace, const RE2& pattern, const std::vector<re2::StringPiece>& groups) {
  std::string out;
  const auto& names = pattern.NamedCapturingGroups();
  auto group_text = [&](std::string_view name) -> std::string_view {
    int index = -1;
    if (!name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
      if (name.size() <= 9) index = std::stoi(std::string(name));
    } else if (auto found = names.find(std::string(name)); found != names.end()) {
      index = found->second;
    }
    if (index < 0 || index >= static_cast<int>(groups.size()) || groups[index].data() == nullptr) return {};
    return {groups[index].data(), groups[index].size()};
  };
  auto name_char = [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  for (std::size_t i = 0; i < replace.size(); ++i) {
    if (replace[i] != '$' || i + 1 >= replace.size()) {
      out.push_back(replace[i]);
      continue;
    }
    if (replace[i + 1] == '$') {
      out.push_back('$');
      ++i;
    } else if (replace[i + 1] == '{') {
      const std::size_t close = replace.find('}', i + 2);
      if (close == std::string_view::npos) {
        out.push_back('$');
        continue;
      }
      out.append(group_text(replace.substr(i + 2, close - i - 2)));
      i = close;
    } else {
      std::size_t end = i + 1;
      while (end < replace.size() && name_char(replace[end])) ++end;
      if (end == i + 1) {
        out.push_back('$');
        continue;
      }
      out.append(group_text(replace.substr(i + 1, end - i - 1)));
      i = end - 1;
    }
  }
  return out;
}

std::size_t next_char(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at + 1;
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return at + width;
}

std::expected<Replacement, std::string> regex_replace(std::string_view text, std::string_view search,
                                                      std::string_view replace) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 pattern(re2::StringPiece(search.data(), search.size()), options);
  if (!pattern.ok()) return std::unexpected(pattern.error());
  const int group_count = pattern.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(group_count);
  const re2::StringPiece whole(text.data(), text.size());
  std::uint64_t count = 0;
  std::string first_replaced;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::vector<re2::StringPiece> found(group_count);
    if (!pattern.Match(whole, pos, text.size(), RE2::UNANCHORED, found.data(), group_count)) break;
    const std::size_t begin = found[0].data() - text.data();
    const std::size_t end = begin + found[0].size();
    if (count++ == 0) first_replaced = replaced_at(text, begin, end - begin, expand_template(replace, pattern, found));
    pos = end > begin ? end : next_char(text, end);
  }
  if (count == 0) return Replacement{};
  return Replacement{std::move(first_replaced), count};
}

// "1 match in " or "first of {n} matches in ", after the lead.
std::string count_phrase(std::uint64_t matches, std::string_view lead) {
  if (matches < 2) return std::string(lead) + "1 match in ";
  return base::fill("{}first of {} matches in ", lead, matches);
}

}  // namespace

MatchMode parse_match_mode(std::string_view text) {
  if (text == "fuzzy") return MatchMode::fuzzy;
  if (text == "regex") return MatchMode::regex;
  return MatchMode::exact;
}

std::expected<Replacement, std::string> replace_in_text(std::string_view text, std::string_view search,
                                                        std::string_view replace, MatchMode mode) {
  switch (mode) {
    case MatchMode::fuzzy:
      return fuzzy_replace(text, search, replace);
    case MatchMode::regex:
      return regex_replace(text, search, replace);
    case MatchMode::exact:
      break;
  }
  return exact_replace(text, search, replace);
}

EditOutcome edit_file_replace(std::string_view path, std::string_view search, std::string_view replace,
                              MatchMode mode, std::size_t context_lines, bool dry_run) {
  EditOutcome outcome;
  const std::filesystem::path file{std::string(path)};
  auto text = read_text_file(file);
  if (!text) {
    outcome.message = "Cannot read file: " + text.error();
    return outcome;
  }
  // An empty search would match everywhere and land the text at the top of the file.
  if (mode == MatchMode::exact && (search.empty() || (base::trim_whitespace(search).empty() &&
                                                      text->find(search) == std::string::npos))) {
    outcome.message = kEmptySearchMessage;
    return outcome;
  }
  auto replaced = replace_in_text(*text, search, replace, mode);
  if (!replaced) {
    outcome.message = "Invalid regex: " + replaced.error();
    return outcome;
  }
  if (replaced->matches == 0) {
    outcome.message = kNoMatch;
    return outcome;
  }
  outcome.matches = replaced->matches;
  outcome.diff = unified_diff(path, *text, replaced->text, context_lines);
  if (dry_run) {
    outcome.message = count_phrase(outcome.matches, "Preview: would replace ") +
                      std::string(path) + " (dry run — no changes written)";
    outcome.success = true;
    return outcome;
  }
  if (auto written = replace_file_text(file, replaced->text); !written) {
    outcome.message = "Match found but failed to write file: " + written.error();
    return outcome;
  }
  outcome.message = count_phrase(outcome.matches, "Replaced ") + std::string(path);
  outcome.success = true;
  outcome.written = true;
  return outcome;
}

}  // namespace kestrune::commands::edit_tools
