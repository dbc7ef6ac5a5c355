/*
 * Turns one file's text into findings: single lines picked out by pattern, and functions whose
 * body is empty, seen by comparing neighbouring lines. index_lines first splits the text and gives
 * each line its hint bits, in a LineIndex kept per thread; scan_line then tries only the patterns
 * whose hint is set, and empty_functions_in walks the same index again. The patterns run with
 * PCRE2's own UTF check off, so the text must be known to be valid UTF-8 before the first
 * scan_line. Findings go to the end of the caller's vector, those of the line rules first, then
 * the empty functions.
 */
#include "commands/scanner/line_rules.h"

// Has to come before pcre2.h, which uses it to map names such as pcre2_compile to the variants
// that work on 8-bit units.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "base/utf8.h"
#include "commands/scanner/line_hints.h"

namespace kestrune::commands::scanner {
namespace {

// PCRE2 with UTF and UCP: the rules need "\b" and "\s" to know Unicode letters and spaces.
class Pattern {
 public:
  explicit Pattern(std::string_view text) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), PCRE2_UTF | PCRE2_UCP, &error,
                          &offset, nullptr);
    // A bad pattern is a programming error, since the texts are constants of this file, hence
    // logic_error.
    if (!code_) throw std::logic_error("scanner pattern does not compile: " + std::string(text));
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // without JIT the interpreter still matches
  }
  ~Pattern() { pcre2_code_free(code_); }
  // The object owns code_, and a copy would free it a second time.
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Capture groups of the first match (group 0 first; an unset group is empty), or none.
  std::optional<std::vector<std::string_view>> find(std::string_view line) const {
    // Matching only reads the compiled code, so threads can share a Pattern, but each needs its
    // own match data to write to. One block per thread serves every Pattern; its 16 pairs hold
    // group 0 and up to 15 captures.
    thread_local std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create(16, nullptr), &pcre2_match_data_free);
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0,
                               PCRE2_NO_UTF_CHECK, data.get(), nullptr);
    // A negative result is either no match or a matching error, such as a limit reached; both
    // count as no match.
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::vector<std::string_view> groups;
    // rc is one more than the highest group that was set, so unset groups at the end are missing
    // from the result, and callers check its size before using a late group.
    for (int i = 0; i < rc; ++i) {
      if (ovector[2 * i] == PCRE2_UNSET) {
        groups.emplace_back();
      } else {
        // The views point into the line and not into the match data, so they stay good after the
        // next match on this thread.
        groups.push_back(line.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
      }
    }
    return groups;
  }
  bool matches(std::string_view line) const {
    // One pair is enough because no group is read. For a pattern with groups PCRE2 then returns 0,
    // "matched, but not all pairs fit", which is why the test is >= 0 and not > 0.
    thread_local std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create(1, nullptr), &pcre2_match_data_free);
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, PCRE2_NO_UTF_CHECK,
                       data.get(), nullptr) >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
};

// A pattern is tried only on lines that carry its hint, so widening one here needs the same change
// in line_hints.cpp. A new word in `hardcoded` that kPlaceholderWords lacks would not get its line
// looked at.
struct Patterns {
  Pattern todo{R"((?i)\b(TODO|FIXME|HACK|XXX|WARN)\b[:\s]?(.*))"};
  Pattern placeholder_macro{R"(\b(todo!|unimplemented!|panic!\(|unreachable!)\b)"};
  // Lines are matched one at a time, so the catch, its parentheses and both braces have to stand
  // on the same line, as in "catch (e) { }".
  Pattern empty_catch{R"(catch\s*\([^)]*\)\s*\{\s*\})"};
  // The word is case-sensitive and must come right after the quote, but the string may go on: name
  // = "test_user" matches, name = "my test" does not.
  Pattern hardcoded{
      "(?:return|=)\\s*(?:\"(?:test|placeholder|dummy|TODO|FIXME|temp|fake|mock)[^\"]*\""
      "|'(?:test|placeholder|dummy|TODO|FIXME|temp|fake|mock)[^']*')"};
  // Only a comment that opens its line counts, not one that follows code.
  Pattern commented_code{
      R"(^\s*//\s*(?:fn |pub |let |const |import |export |class |def |func |var |if |for |while |return )"
      R"(|async |await ))"};
  Pattern console{R"(\bconsole\.(log|warn|error|debug|info)\()"};
  Pattern debug_macro{R"(\bdbg!\()"};
  Pattern unwrap{R"(\.(unwrap|expect)\()"};
};

// Built once; a concurrent first use waits for the one build.
const Patterns& patterns() {
  static const Patterns built;
  return built;
}

constexpr std::array<std::string_view, 19> kScanned = {"c",   "h",   "rs",  "ts",  "js",  "py",  "go",
                                                       "cc",  "kt",  "rb",  "tsx", "jsx", "cpp", "cxx",
                                                       "hpp", "zig", "php", "java", "swift"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Bytes of multi-byte characters lie outside a to z and pass unchanged, so UTF-8 text stays valid.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_upper(a) == ascii_upper(b);
}

// The line index of this thread, kept so a scan of many files allocates once; after a very long
// file it is let go rather than held by an idle pool thread.
class ThreadLines {
 public:
  // Every instance on a thread refers to the same slot, so two must not be in use at once: the
  // second index_lines would replace the lines of the first.
  ThreadLines() : lines_(slot()) {}
  ~ThreadLines() {
    // Runs on each way out of a scan. Up to 65536 entries the capacity is kept; the views left
    // inside are stale by then, and index_lines clears them before the next use.
    if (lines_.text.capacity() > kKeptLines) lines_ = LineIndex{};
  }
  ThreadLines(const ThreadLines&) = delete;
  ThreadLines& operator=(const ThreadLines&) = delete;
  LineIndex& get() { return lines_; }

 private:
  static constexpr std::size_t kKeptLines = 1 << 16;
  static LineIndex& slot() {
    thread_local LineIndex lines;
    return lines;
  }
  LineIndex& lines_;
};

// Copies everything into strings, so a finding outlives the text and the line index.
ScanFinding line_finding(std::string_view display, std::size_t number, std::string_view line,
                         std::string_view severity, std::string_view category, std::string message) {
  return ScanFinding{.file = std::string(display),
                     .line = number,
                     .end_line = std::nullopt,
                     .severity = std::string(severity),
                     .category = std::string(category),
                     .message = std::move(message),
                     .code_snippet = std::string(base::trim_whitespace(line))};
}

// The hints of the line rules only; those for "fn ", "def " and the like belong to
// empty_functions_in. A new rule's hint has to be added here, or scan_line returns before reaching
// the rule.
constexpr std::uint32_t kRuleHints = kHintTag | kHintMacro | kHintCatch | kHintQuotedWord | kHintSlashes |
                                     kHintConsole | kHintDbg | kHintUnwrap;

// Looks at up to 20 lines above the given one, which is itself left out: index 25 checks 5 to 24,
// index 3 checks 0 to 2.
bool test_marker_before(const std::vector<std::string_view>& lines, std::size_t index) {
  const std::size_t from = index >= 20 ? index - 20 : 0;
  for (std::size_t i = from; i < index; ++i)
    if (contains(lines[i], "#[cfg(test)]") || contains(lines[i], "#[test]")) return true;
  return false;
}

// The hints are necessary conditions of the patterns (line_hints.h): most lines have none and
// run no pattern. The tag rule is caseless, but of the tags' letters only K has a non-ASCII case
// form (U+212A), so "hac" stands for HACK.
void scan_line(const LineIndex& lines, std::size_t index, std::string_view display, std::string_view ext,
               std::vector<ScanFinding>& out) {
  const std::uint32_t hints = lines.hints[index];
  if ((hints & kRuleHints) == 0) return;
  const Patterns& p = patterns();
  const std::string_view line = lines.text[index];
  const std::size_t number = index + 1;
  if (auto groups = (hints & kHintTag) ? p.todo.find(line) : std::nullopt) {
    const std::string_view tag = (*groups)[1];
    const std::string_view description = groups->size() > 2 ? base::trim_whitespace((*groups)[2]) : "";
    const bool loud = equals_ignoring_ascii_case(tag, "FIXME") || equals_ignoring_ascii_case(tag, "HACK");
    out.push_back(line_finding(display, number, line, loud ? "warning" : "info", "todo",
                               ascii_upper(tag) + ": " +
                                   (description.empty() ? std::string("(no description)") : std::string(description))));
  }
  if ((hints & kHintMacro) && p.placeholder_macro.matches(line))
    out.push_back(line_finding(display, number, line, "critical", "placeholder",
                               "Placeholder macro — will panic at runtime"));
  if ((hints & kHintCatch) && p.empty_catch.matches(line))
    out.push_back(
        line_finding(display, number, line, "warning", "debt", "Empty catch block — errors silently swallowed"));
  if ((hints & kHintQuotedWord) && p.hardcoded.matches(line))
    out.push_back(
        line_finding(display, number, line, "warning", "placeholder", "Possible hardcoded placeholder value"));
  if ((hints & kHintSlashes) && p.commented_code.matches(line))
    out.push_back(line_finding(display, number, line, "info", "dead_code", "Commented-out code"));
  const bool script = ext == "ts" || ext == "js" || ext == "tsx" || ext == "jsx";
  // The cheap tests come first and the pattern last. A line that also holds "catch", "error" or
  // "Error" adds nothing.
  if (script && (hints & kHintConsole) && !(hints & kHintCatch) && !contains(line, "error") &&
      !contains(line, "Error") && p.console.matches(line))
    out.push_back(
        line_finding(display, number, line, "info", "debt", "console.log — consider removing before production"));
  if (ext == "rs" && (hints & kHintDbg) && p.debug_macro.matches(line))
    out.push_back(line_finding(display, number, line, "info", "debt", "dbg!() macro — remove before production"));
  // The look back over earlier lines comes last, so it runs only for lines that would otherwise be
  // reported.
  if (ext == "rs" && (hints & kHintUnwrap) && p.unwrap.matches(line) && !test_marker_before(lines.text, index))
    out.push_back(line_finding(display, number, line, "info", "debt",
                               "Potential unwrap/expect — consider proper error handling"));
}

struct Definitions {
  std::span<const std::string_view> markers;
  std::uint32_t hints = 0;  // a line with none of these holds no marker
};

// The spans refer to static arrays and so outlive the call. Each marker must contain the literal
// of one of the hints returned with it: "pub async fn " is covered by kHintFn because it ends in
// "fn ". Other extensions get no markers, which callers take as nothing to check.
Definitions definition_markers(std::string_view ext) {
  static constexpr std::array<std::string_view, 5> rust = {"fn ", "pub fn ", "pub(crate) fn ", "pub async fn ",
                                                           "async fn "};
  static constexpr std::array<std::string_view, 3> script = {"function ", "async function ", "=> {"};
  static constexpr std::array<std::string_view, 1> python = {"def "};
  static constexpr std::array<std::string_view, 1> go = {"func "};
  if (ext == "rs") return {rust, kHintFn};
  if (ext == "ts" || ext == "js" || ext == "tsx" || ext == "jsx") return {script, kHintFunction | kHintArrow};
  if (ext == "py") return {python, kHintDef};
  if (ext == "go") return {go, kHintFunc};
  return {};
}

ScanFinding empty_body(std::string_view display, std::size_t line, std::size_t end_line, std::string message,
                       std::string snippet) {
  return ScanFinding{.file = std::string(display),
                     .line = line,
                     .end_line = end_line,
                     .severity = "warning",
                     .category = "placeholder",
                     .message = std::move(message),
                     .code_snippet = std::move(snippet)};
}

void empty_functions_in(const LineIndex& lines, std::string_view display, std::string_view ext,
                        std::vector<ScanFinding>& findings) {
  const Definitions definitions = definition_markers(ext);
  if (definitions.markers.empty()) return;
  const auto trimmed = [&lines](std::size_t i) { return base::trim_whitespace(lines.text[i]); };
  const std::size_t count = lines.text.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The hint only says the literal is somewhere in the line; the markers are then checked on the
    // trimmed text.
    if ((lines.hints[i] & definitions.hints) == 0) continue;
    const std::string_view d = trimmed(i);
    if (std::ranges::none_of(definitions.markers, [d](std::string_view m) { return contains(d, m); })) continue;
    const bool has_next = i + 1 < count;
    const bool has_second = i + 2 < count;
    if (ext == "py") {
      // Testing has_next first keeps trimmed(i + 1) within the lines when the definition is the
      // last one.
      if (!has_next || (trimmed(i + 1) != "..." && trimmed(i + 1) != "pass")) continue;
      if (has_second) {
        // A non-blank third line indented by four or more spaces is taken as more of the body, so
        // "pass" followed by "    return 1" is not reported.
        const std::string_view after = lines.text[i + 2];
        if (after.size() >= 4 && after.starts_with("    ") && !base::trim_whitespace(after).empty()) continue;
      }
      findings.push_back(empty_body(display, i + 1, i + 2, "Empty function body (pass/...)",
                                    std::string(d) + "\n" + std::string(trimmed(i + 1))));
    } else if (d.ends_with("{")) {
      if (has_next && trimmed(i + 1) == "}")
        findings.push_back(empty_body(display, i + 1, i + 2, "Empty function body", std::string(d)));
    } else if (has_second && trimmed(i + 1) == "{" && trimmed(i + 2) == "}") {
      findings.push_back(empty_body(display, i + 1, i + 3, "Empty function body", std::string(d)));
    }
  }
}

}  // namespace

bool is_scanned_extension(std::string_view ext) { return std::ranges::find(kScanned, ext) != kScanned.end(); }

void find_empty_functions(std::string_view text, std::string_view display, std::string_view ext,
                          std::vector<ScanFinding>& findings) {
  // Checked before indexing, so files of other languages cost no pass over their text.
  if (definition_markers(ext).markers.empty()) return;
  ThreadLines held;
  LineIndex& lines = held.get();
  index_lines(text, lines);
  empty_functions_in(lines, display, ext, findings);
}

bool scan_text_if_utf8(std::string_view text, std::string_view display, std::string_view ext,
                       std::vector<ScanFinding>& findings) {
  ThreadLines held;
  LineIndex& lines = held.get();
  index_lines(text, lines);
  // A file of ASCII bytes is UTF-8; only the others need the check.
  if (!lines.ascii && !base::is_valid_utf8(text)) return false;
  // Comes after the UTF-8 check, so the result tells whether the bytes are UTF-8 even for files
  // the rules don't cover.
  if (!is_scanned_extension(ext)) return true;
  for (std::size_t i = 0; i < lines.text.size(); ++i) scan_line(lines, i, display, ext, findings);
  empty_functions_in(lines, display, ext, findings);
  return true;
}

void scan_text(std::string_view text, std::string_view display, std::string_view ext,
               std::vector<ScanFinding>& findings) {
  if (!is_scanned_extension(ext)) return;
  // The result can be dropped: text that is not UTF-8 simply adds no findings.
  scan_text_if_utf8(text, display, ext, findings);
}

}  // namespace kestrune::commands::scanner
