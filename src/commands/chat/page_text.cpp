#include "commands/chat/page_text.h"

#include <re2/re2.h>

#include <string>
#include <string_view>

#include "base/utf8.h"
#include "providers/wire_text.h"

namespace kestrune::commands::chat {
namespace {

// The rules read "\s" and "\b" as Unicode does; RE2's own are ASCII-only. White space is
// Unicode's White_Space; a word character a letter, mark, decimal digit, letter number,
// connector punctuation or joiner.
constexpr std::string_view kUnicodeSpace =
    R"([\t\n\x0B\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}])";
constexpr std::string_view kNotWordNorTagEnd = R"([^>\pL\pM\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D}])";

// Each "\s" of the pattern as Unicode white space.
std::string with_unicode_space(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        out += kUnicodeSpace;
      } else {
        out += pattern.substr(i, 2);
      }
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

// Linear-time matching: pages of several megabytes must not blow the stack or take quadratic time.
const RE2& compiled(std::string_view pattern) {
  // Each caller keeps its own static; construction of function-local statics is thread-safe.
  auto* regex = new RE2(with_unicode_space(pattern));
  if (!regex->ok()) throw std::logic_error("valid regex");
  return *regex;
}

const RE2& main_article() {
  static const RE2& re = compiled(R"((?is)<(?:main|article)(?:\s[^>]*)?>(.+?)</(?:main|article)>)");
  return re;
}
const RE2& role_main() {
  // "<[a-z][^>]*\brole": the boundary falls after a character that is no word character, since
  // the tag's own first letter is one.
  static const RE2& re = compiled(std::string(R"((?is)<[a-z][^>]*)") + std::string(kNotWordNorTagEnd) +
                                  R"(role\s*=\s*["']main["'][^>]*>(.+?)</[a-z]+>)");
  return re;
}
const RE2& script_block() {
  static const RE2& re = compiled(R"((?is)<script[^>]*>.*?</script>)");
  return re;
}
const RE2& style_block() {
  static const RE2& re = compiled(R"((?is)<style[^>]*>.*?</style>)");
  return re;
}
const RE2& any_tag() {
  static const RE2& re = compiled(R"(<[^>]+>)");
  return re;
}
const RE2& space_run() {
  static const RE2& re = compiled(R"([ \t]+)");
  return re;
}
const RE2& blank_lines() {
  static const RE2& re = compiled(R"(\n{3,})");
  return re;
}
const RE2& next_data() {
  static const RE2& re = compiled(R"((?s)<script[^>]*id\s*=\s*["']__NEXT_DATA__["'][^>]*>(\{.+?\})\s*</script>)");
  return re;
}
const RE2& nuxt_data() {
  static const RE2& re = compiled(R"((?s)window\.__NUXT__\s*=\s*(\{.+?\})\s*;)");
  return re;
}
const RE2& page_chrome(int which) {
  static const RE2& nav = compiled(R"((?is)<nav(?:\s[^>]*)?>.*?</nav>)");
  static const RE2& header = compiled(R"((?is)<header(?:\s[^>]*)?>.*?</header>)");
  static const RE2& footer = compiled(R"((?is)<footer(?:\s[^>]*)?>.*?</footer>)");
  static const RE2& aside = compiled(R"((?is)<aside(?:\s[^>]*)?>.*?</aside>)");
  const RE2* all[] = {&nav, &header, &footer, &aside};
  return *all[which];
}

void remove_all(std::string& text, const RE2& pattern) { RE2::GlobalReplace(&text, pattern, ""); }

void replace_literal(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  out.append(text, at);
  text = std::move(out);
}

std::optional<std::string> first_group(std::string_view text, const RE2& pattern) {
  std::string group;
  if (!RE2::PartialMatch(text, pattern, &group)) return std::nullopt;
  return group;
}

// Case-insensitive search for an ASCII needle.
std::size_t find_ascii_nocase(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < needle.size() && same; ++j) {
      same = std::tolower(static_cast<unsigned char>(haystack[i + j])) == needle[j];
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> extract_html_title(std::string_view html) {
  const auto open = find_ascii_nocase(html, "<title>", 0);
  if (open == std::string_view::npos) return std::nullopt;
  const auto start = open + 7;
  const auto close = find_ascii_nocase(html, "</title>", start);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(base::trim_whitespace(html.substr(start, close - start)));
}

std::string decode_html_entities(std::string_view input) {
  std::string text(input);
  for (auto tag : {"<br>", "<br/>", "<br />"}) replace_literal(text, tag, "\n");
  replace_literal(text, "</p>", "\n\n");
  replace_literal(text, "</div>", "\n");
  replace_literal(text, "</li>", "\n");
  for (auto tag : {"</h1>", "</h2>", "</h3>", "</h4>"}) replace_literal(text, tag, "\n\n");
  remove_all(text, any_tag());
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"},          {"&lt;", "<"},           {"&gt;", ">"},           {"&quot;", "\""},
      {"&#39;", "'"},          {"&apos;", "'"},         {"&nbsp;", " "},         {"&rsaquo;", "\u203A"},
      {"&lsaquo;", "\u2039"},  {"&mdash;", "\u2014"},   {"&ndash;", "\u2013"},   {"&laquo;", "\u00AB"},
      {"&raquo;", "\u00BB"},   {"&hellip;", "\u2026"},  {"&copy;", "\u00A9"},    {"&reg;", "\u00AE"},
      {"&trade;", "\u2122"}};
  for (const auto& [entity, replacement] : kEntities) replace_literal(text, entity, replacement);
  RE2::GlobalReplace(&text, space_run(), " ");
  RE2::GlobalReplace(&text, blank_lines(), "\n\n");
  std::string trimmed(base::trim_whitespace(text));
  if (trimmed.size() <= 12000) return trimmed;
  std::string cut(providers::utf8_prefix(trimmed, 12000));
  cut += "\n\n[\u2026 truncated \u2014 " + std::to_string(trimmed.size()) + " chars total]";
  return cut;
}

std::string clean_html_fragment(std::string_view fragment) {
  std::string text(fragment);
  remove_all(text, script_block());
  remove_all(text, style_block());
  return decode_html_entities(text);
}

void collect_long_strings(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > 40) out.push_back(text);
  } else if (value.is_array() || value.is_object()) {
    // The reader keeps object members in key order.
    for (const auto& element : value) collect_long_strings(element, out);
  }
}

PageText html_to_text(std::string_view html) {
  for (const RE2* container : {&main_article(), &role_main()}) {
    if (auto group = first_group(html, *container)) {
      std::string text = clean_html_fragment(*group);
      if (text.size() > 299) return {std::move(text), false};
    }
  }
  std::string page(html);
  for (int which = 0; which < 4; ++which) remove_all(page, page_chrome(which));
  remove_all(page, script_block());
  remove_all(page, style_block());
  std::string text = decode_html_entities(page);
  if (text.size() > 299) return {std::move(text), false};

  auto data = first_group(html, next_data());
  if (!data) data = first_group(html, nuxt_data());
  if (!data) return {std::move(text), true};
  nlohmann::json parsed = nlohmann::json::parse(*data, nullptr, false);
  if (parsed.is_discarded()) return {std::move(text), true};
  std::vector<std::string> strings;
  collect_long_strings(parsed, strings);
  if (strings.empty()) return {std::move(text), true};
  std::string joined;
  for (const auto& piece : strings) {
    if (!joined.empty()) joined += "\n\n";
    joined += piece;
  }
  if (text.empty()) return {std::move(joined), true};
  return {text + "\n\n[Embedded page data]\n" + joined, true};
}

}  // namespace kestrune::commands::chat
