/*
 * Derives tags and counts for Swift declarations by mixing two sources: node kinds from the syntax
 * tree and substring searches in the declaration's text. The collect functions append to the
 * caller's vector, and the complexity count adds to the caller's counter, so callers set the
 * starting values. Searches for modifiers, attributes and generics are limited to the front part
 * of a declaration, which keeps words in its body from producing tags. enclosing_type relies on
 * type_kind for the first half of its `kind:name` result. No state is kept between calls.
 */
#include "ingest/languages/swift_analysis.h"

#include "base/utf8.h"
#include "ingest/languages/front_end_support.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::swift {

namespace {

// Up to the first "{", else the first "=", else 200 bytes (moved back to a character boundary).
std::string_view modifier_header(std::string_view text) {
  // A brace wins even when an equals sign comes earlier, so `func f(a: Int = 1) {` keeps its whole
  // signature; the equals sign matters only for declarations without a body.
  if (const auto brace = text.find('{'); brace != std::string_view::npos) return text.substr(0, brace);
  if (const auto equals = text.find('='); equals != std::string_view::npos) return text.substr(0, equals);
  if (text.size() <= 200) return text;
  // UTF-8 continuation bytes have 10 as their top two bits. If a two-byte character fills bytes
  // 199 and 200, byte 200 is a continuation, so the cut moves back to 199 and leaves the character
  // out whole.
  std::size_t cut = 200;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string_view attribute_header(std::string_view text) {
  std::string_view header = header_of(text);
  if (header.size() > 500) header = header.substr(0, 500);
  return base::is_valid_utf8(header) ? header : std::string_view{};
}

// Counts matches that do not overlap. part must not be empty, since the search would then stay at
// the same position forever.
std::size_t count_occurrences(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace

std::string_view node_text(TSNode node, std::string_view source) { return ts::text(node, source); }

// Tries the text first, then the child tokens, and falls back to class.
std::string_view type_kind(TSNode declaration, std::string_view source) {
  const std::string_view t = ts::text(declaration, source);
  for (std::string_view word : {"actor", "struct", "enum", "extension"}) {
    const std::string with_space = std::string(word) + " ";
    // Covers a keyword at the very start or at the start of a line, as when an attribute stands on
    // the line above. With `public struct A` neither holds, and the token loop below finds the
    // keyword.
    if (t.starts_with(with_space) || contains(t, "\n" + with_space)) return word;
  }
  for (TSNode child : ts::children(declaration)) {
    const std::string_view c = ts::text(child, source);
    for (std::string_view word : {"enum", "actor", "class", "struct", "extension"}) {
      if (c == word) return word;
    }
  }
  return "class";
}

// Climbs to the nearest type or protocol body, so a function nested in a method still reports the
// type around that method. The result looks like `struct:Point`.
std::optional<std::string> enclosing_type(TSNode node, std::string_view source) {
  for (auto ancestor = ts::parent(node); ancestor; ancestor = ts::parent(*ancestor)) {
    const std::string_view k = ts::kind(*ancestor);
    if (k != "class_body" && k != "protocol_body") continue;
    auto declaration = ts::parent(*ancestor);
    if (!declaration) continue;
    // A declaration without a direct type_identifier child does not end the search; the climb goes
    // on outwards.
    if (auto id = ts::first_child_of_kind(*declaration, "type_identifier")) {
      return std::string(type_kind(*declaration, source)) + ":" + std::string(ts::text(*id, source));
    }
  }
  return std::nullopt;
}

void collect_modifier_tags(TSNode node, std::string_view source, std::vector<std::string>& tags) {
  const std::string_view h = modifier_header(ts::text(node, source));
  for (std::string_view word : {"public", "open", "private", "fileprivate", "internal"}) {
    const std::string spaced = std::string(word) + " ";
    // The word must open the header or follow a space, and a space must come after it. So
    // `fileprivate ` does not also count as private, and `private(set)` gives no tag.
    if (h.starts_with(spaced) || contains(h, " " + spaced)) push_unique(tags, word);
  }
  if (contains(h, "static ")) push_unique(tags, "static");
  if (contains(h, "class ") && !h.starts_with("class ")) push_unique(tags, "class_member");
}

// Tags follow the order of this table, not of the source, and drop the marker's punctuation:
// `@_silgen_name` becomes attr:silgen_name.
void collect_attribute_tags(TSNode node, std::string_view source, std::vector<std::string>& tags) {
  static constexpr std::pair<std::string_view, std::string_view> kAttributes[] = {
      {"@objc", "objc"},
      {"@objcMembers", "objcMembers"},
      {"@discardableResult", "discardableResult"},
      {"@MainActor", "MainActor"},
      {"@Sendable", "Sendable"},
      {"@available", "available"},
      {"@inlinable", "inlinable"},
      {"@usableFromInline", "usableFromInline"},
      {"@frozen", "frozen"},
      {"@inline", "inline"},
      {"@_alwaysEmitIntoClient", "alwaysEmitIntoClient"},
      {"@_silgen_name", "silgen_name"},
      {"@_transparent", "transparent"},
      {"@_specialize", "specialize"},
      {"@propertyWrapper", "propertyWrapper"},
      {"@resultBuilder", "resultBuilder"},
      {"@dynamicMemberLookup", "dynamicMemberLookup"},
      {"@dynamicCallable", "dynamicCallable"},
      {"@Test", "Test"},
      {"@Suite", "Suite"},
      {"@preconcurrency", "preconcurrency"},
  };
  const std::string_view h = attribute_header(ts::text(node, source));
  for (const auto& [marker, name] : kAttributes) {
    if (contains(h, marker)) push_unique(tags, "attr:" + std::string(name));
  }
}

bool is_generic(TSNode node, std::string_view source) {
  const std::string_view h = header_of(ts::text(node, source));
  // Both brackets are needed because a return arrow alone has a `>`: `func f() -> Int` is not
  // generic, `func f<T>(x: T)` is.
  return !h.empty() && contains(h, "<") && contains(h, ">");
}

// Gives one tag per listed name: `: Codable, Sendable` loses its colon and becomes
// conforms:Codable and conforms:Sendable.
void collect_conformance_tags(TSNode declaration, std::string_view source, std::vector<std::string>& tags) {
  for (TSNode child : ts::children(declaration)) {
    const std::string_view k = ts::kind(child);
    if (k != "inheritance_specifier" && k != "type_constraints") continue;
    std::string_view text = ts::text(child, source);
    while (text.starts_with(':')) text.remove_prefix(1);
    text = base::trim_whitespace(text);
    std::size_t start = 0;
    while (true) {
      const auto comma = text.find(',', start);
      const std::string_view piece = base::trim_whitespace(
          text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (!piece.empty()) tags.push_back("conforms:" + std::string(piece));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
}

// Looks at direct children only, so members of nested types are not added. Initializers,
// deinitializers and subscripts count as methods.
std::pair<std::uint32_t, std::uint32_t> count_members(TSNode body, std::string_view source) {
  std::uint32_t methods = 0, properties = 0;
  for (TSNode child : ts::children(body)) {
    const std::string_view k = ts::kind(child);
    if (k == "function_declaration" || k == "init_declaration" || k == "deinit_declaration" ||
        k == "subscript_declaration") {
      ++methods;
    } else if (k == "property_declaration") {
      ++properties;
    } else {
      const std::string_view t = ts::text(child, source);
      // Nodes of other kinds are judged by their first word, which lets protocol requirements such
      // as `func run()` and `var id: Int { get }` count.
      if (t.size() >= 4 && (t.starts_with("var ") || t.starts_with("let "))) ++properties;
      else if (t.size() >= 5 && t.starts_with("func ")) ++methods;
    }
  }
  return {methods, properties};
}

std::uint32_t count_enum_cases(TSNode body, std::string_view source) {
  std::uint32_t n = 0;
  for (TSNode child : ts::children(body)) {
    const std::string_view t = ts::text(child, source);
    if (ts::kind(child) == "enum_class_body" || t.starts_with("case ")) {
      n += static_cast<std::uint32_t>(count_occurrences(t, "case "));
    }
    // One case keyword can introduce several names, so commas are added: `case a, b, c` gives 1
    // for the keyword and 2 for the commas, 3 in all.
    if (t.starts_with("case ") && contains(t, ",")) n += static_cast<std::uint32_t>(count_occurrences(t, ","));
  }
  return n;
}

// Each switch entry counts by itself, so a switch with three entries adds 3. `if a && b` adds 2,
// one for the statement and one for the conjunction.
void count_complexity(TSNode node, std::string_view source, std::uint32_t& counter) {
  ts::walk(node, [&](TSNode current) {
    const std::string_view k = ts::kind(current);
    if (k == "if_statement" || k == "guard_statement" || k == "for_statement" || k == "while_statement" ||
        k == "repeat_while_statement" || k == "switch_entry" || k == "catch_block" || k == "catch_keyword" ||
        k == "ternary_expression" || k == "conjunction_expression" || k == "disjunction_expression") {
      ++counter;
    } else if (k == "try_expression") {
      const std::string_view t = ts::text(current, source);
      // Only `try?` and `try!` add a point; a plain `try` passes the error on and adds nothing.
      counter += t.size() >= 4 && (t.starts_with("try?") || t.starts_with("try!"));
    }
  });
}

}  // namespace kestrune::ingest::languages::swift
