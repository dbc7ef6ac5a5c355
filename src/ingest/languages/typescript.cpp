// TypeScript and JavaScript (one grammar): functions, methods and arrow functions bound by const or
// let; then classes, abstract classes, interfaces, enums and type aliases.
#include "base/utf8.h"
#include "ingest/languages/front_end_support.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::typescript {

namespace {

// The three patterns share the capture names fn_name, fn_body and fn_def, so parse handles them
// with one callback. For an arrow function fn_def is the whole lexical_declaration, so the stored
// code starts at const or let, and the arrow's own async keyword sits deeper than the definition's
// direct children. `body: (_)` accepts an expression as well as a block, as in `const f = x => x +
// 1`.
constexpr std::string_view kFunctionQuery = R"(
        (function_declaration
          name: (identifier) @fn_name
          body: (statement_block) @fn_body) @fn_def

        (method_definition
          name: (property_identifier) @fn_name
          body: (statement_block) @fn_body) @fn_def

        (lexical_declaration
          (variable_declarator
            name: (identifier) @fn_name
            value: (arrow_function
              body: (_) @fn_body))) @fn_def
    )";
// For a member call only the property is captured: `a.b.c()` yields c, without its receiver.
constexpr std::string_view kCallQuery = R"(
        (call_expression
          function: [
            (identifier) @call_name
            (member_expression property: (property_identifier) @call_name)
          ])
    )";
constexpr std::string_view kClassQuery = R"(
        (class_declaration
          name: (type_identifier) @class_name
          body: (class_body) @class_body) @class_def
    )";
constexpr std::string_view kAbstractClassQuery = R"(
        (abstract_class_declaration
          name: (type_identifier) @class_name
          body: (class_body) @class_body) @class_def
    )";
constexpr std::string_view kInterfaceQuery = R"(
        (interface_declaration
          name: (type_identifier) @iface_name
          body: (interface_body) @iface_body) @iface_def
    )";
constexpr std::string_view kEnumQuery = R"(
        (enum_declaration
          name: (identifier) @enum_name
          body: (enum_body) @enum_body) @enum_def
    )";
constexpr std::string_view kTypeAliasQuery = R"(
        (type_alias_declaration
          name: (type_identifier) @type_name
          value: (_) @type_value) @type_def
    )";

// The function, call and class queries are required; a later pass whose query does not compile is
// skipped (nullptr).
struct Queries {
  ts::QueryPtr functions, calls, classes, abstract_classes, interfaces, enums, aliases;
  // Capture numbers mean something only within their own query: the fn_ ones belong to
  // `functions`, call_name to `calls`. The class, interface, enum and alias passes look theirs up
  // when they run.
  std::uint32_t fn_name, fn_body, fn_def, call_name;
};

std::expected<Queries, std::string> build_queries() {
  const TSLanguage* grammar = grammar_for(Language::TypeScript);
  Queries q{};
  constexpr std::string_view texts[] = {kFunctionQuery, kCallQuery, kClassQuery};
  // The middle value is the position in `texts` of the query that defines the capture, so
  // reordering `texts` means changing these numbers and the (*required)[n] reads below.
  const CaptureSlot captures[] = {
      {&q.fn_name, 0, "fn_name"}, {&q.fn_body, 0, "fn_body"}, {&q.fn_def, 0, "fn_def"}, {&q.call_name, 1, "call_name"}};
  auto required = compile_queries(grammar, texts, captures);
  if (!required) return std::unexpected(required.error());
  q.functions = (*required)[0];
  q.calls = (*required)[1];
  q.classes = (*required)[2];
  // The error text is dropped here; the null pointer is what class_pass and simple_pass test
  // before they do any work.
  auto optional = [&](std::string_view text) -> ts::QueryPtr {
    auto compiled = ts::compile(grammar, text);
    return compiled ? *compiled : nullptr;
  };
  q.abstract_classes = optional(kAbstractClassQuery);
  q.interfaces = optional(kInterfaceQuery);
  q.enums = optional(kEnumQuery);
  q.aliases = optional(kTypeAliasQuery);
  return q;
}

// Only direct children are compared, so an async function nested in the body does not mark the
// outer one as async.
bool has_leaf_text(TSNode node, std::string_view source, std::string_view wanted) {
  for (TSNode child : ts::children(node)) {
    if (ts::is_leaf(child) && ts::text(child, source) == wanted) return true;
  }
  return false;
}

// An export keyword wraps the declaration in a parent node, so the answer lies one level up. A
// method's parent is the class body, so the methods of an exported class get no export tag.
bool exported(TSNode definition) {
  auto p = ts::parent(definition);
  return p && ts::kind(*p) == "export_statement";
}

}  // namespace

std::string_view node_text(TSNode node, std::string_view source) { return ts::text(node, source); }

// Long definitions keep their first 20 lines plus the marker line, so a 50-line class is stored as
// 21 lines.
std::string truncate_code(TSNode node, std::string_view source) { return truncate_lines(ts::text(node, source), 20); }

bool has_decorator(TSNode definition) {
  // A decorator may stand before the definition as a sibling, with comments in between. Comments
  // are stepped over, and the first other sibling decides; if it is not a decorator, the
  // definition's own children are still checked.
  TSNode sibling = ts_node_prev_sibling(definition);
  while (!ts_node_is_null(sibling) && ts::kind(sibling) == "comment") sibling = ts_node_prev_sibling(sibling);
  if (!ts_node_is_null(sibling) && ts::kind(sibling) == "decorator") return true;
  return ts::has_child_of_kind(definition, "decorator");
}

bool has_modifier(TSNode definition, std::string_view source, std::string_view word) {
  for (TSNode child : ts::children(definition)) {
    // An accessibility_modifier node has the keyword as its child and so is not a leaf; without
    // the second test, `private` would not be found.
    if ((ts::is_leaf(child) || ts::kind(child) == "accessibility_modifier") && ts::text(child, source) == word) {
      return true;
    }
  }
  return false;
}

// Adds to `counter` and does not reset it, so the caller picks the base value. The walk includes
// the starting node, which matters for arrow functions with an expression body: in `x => x ? 1 :
// 2` the body itself is the ternary. Nested functions are walked too and add to the enclosing
// function's count. Each switch_case counts, the switch as a whole does not.
void complexity(TSNode node, std::string_view source, std::uint32_t& counter) {
  ts::walk(node, [&](TSNode current) {
    const std::string_view k = ts::kind(current);
    if (k == "if_statement" || k == "for_statement" || k == "for_in_statement" || k == "while_statement" ||
        k == "do_statement" || k == "switch_case" || k == "catch_clause" || k == "ternary_expression") {
      ++counter;
    } else if (k == "binary_expression") {
      // The operator is a leaf child of the expression. `a && b || c` parses as two nested binary
      // expressions, so it adds 2; arithmetic and comparison operators add nothing.
      for (TSNode child : ts::children(current)) {
        if (!ts::is_leaf(child)) continue;
        const std::string_view op = ts::text(child, source);
        counter += op == "&&" || op == "||" || op == "??";
      }
    }
  });
}

// Builds the record for both class passes; `is_abstract` comes from the query that matched, not
// from looking at the definition. Tags are appended in a fixed order, with the counts last.
ParsedFunction class_record(std::string_view name, TSNode definition, std::optional<TSNode> body,
                            const std::string& path, std::string_view source, bool store_code,
                            std::string_view language, bool is_abstract) {
  std::vector<std::string> tags{"class"};
  if (exported(definition)) tags.emplace_back("export");
  if (is_abstract) tags.emplace_back("abstract");
  if (has_decorator(definition)) tags.emplace_back("decorator");
  if (auto heritage = ts::first_child_of_kind(definition, "class_heritage")) {
    const std::string_view text = ts::text(*heritage, source);
    if (const auto at = text.find("extends"); at != std::string_view::npos) {
      // Skips the 7 characters of "extends" and cuts the rest at the first ",", "<" or "{". For
      // "extends Base<T> implements I" that leaves "Base".
      std::string_view rest = base::trim_whitespace(text.substr(at + 7));
      rest = base::trim_whitespace(rest.substr(0, rest.find_first_of(",<{")));
      // Without type arguments the first cut can leave more than the name: "Base implements I" is
      // cut at the space to "Base". When there is no space, npos keeps the whole text.
      const auto space = rest.find_first_of(" \t\r\n\f\v");
      const std::string_view word = rest.substr(0, space);
      if (!word.empty()) tags.push_back("extends:" + std::string(word));
    }
    if (contains(text, "implements")) tags.emplace_back("implements");
  }
  if (body) {
    // Only direct children of the body are counted, so members of a class nested inside a method
    // do not add to the outer class.
    tags.push_back("methods:" + std::to_string(ts::count_children_of_kind(*body, "method_definition")));
    tags.push_back("fields:" + std::to_string(ts::count_children_of_kind(*body, "public_field_definition")));
  }
  std::optional<std::string> code;
  if (store_code) code = truncate_code(definition, source);
  return make_record(name, path, path + "::" + std::string(name), definition, language, std::move(tags),
                     std::move(code));
}

// Runs one pass per query over the same root and appends everything to `out`: functions first,
// then classes, abstract classes, interfaces, enums and aliases, all as records in out.functions.
// Calls are collected only in the function pass. An error from any pass is returned in place of
// the output, so records gathered before it are dropped.
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code,
                     std::string_view language) {
  const auto& qs = built_once<build_queries>();
  if (!qs) return std::unexpected(qs.error());
  const Queries& q = *qs;
  FrontEndOutput out;
  const TSNode root = ts_tree_root_node(tree);

  ts::for_each_match(*q.functions, root, [&](const ts::Match& match) {
    auto name_node = match.get(q.fn_name);
    auto definition = match.get(q.fn_def);
    auto body = match.get(q.fn_body);
    // Returning true moves on to the next match; false would end the whole pass.
    if (!name_node || !definition) return true;
    const std::string_view name = ts::text(*name_node, source);
    const std::string_view kind = ts::kind(*definition);
    const auto kids = ts::children(*definition);
    std::vector<std::string> tags;
    if (exported(*definition)) tags.emplace_back("export");
    bool async = has_leaf_text(*definition, source, "async");
    // In a function declaration or method, async is a direct child of the definition. In `const f
    // = async () => 1` it belongs to the arrow function, so the search goes through the declarator
    // to its value.
    if (!async) {
      for (TSNode child : kids) {
        if (ts::kind(child) != "variable_declarator") continue;
        auto value = ts::field(child, "value");
        if (value && ts::kind(*value) == "arrow_function" && has_leaf_text(*value, source, "async")) {
          async = true;
          break;
        }
      }
    }
    if (async) tags.emplace_back("async");
    // In a method such as `*items() {}` the star is a direct child of the definition.
    bool generator = has_leaf_text(*definition, source, "*");
    if (!generator) {
      for (TSNode child : kids) {
        if (ts::kind(child) != "variable_declarator") continue;
        auto value = ts::field(child, "value");
        if (value && ts::kind(*value) == "generator_function") {
          generator = true;
          break;
        }
      }
    }
    if (generator) tags.emplace_back("generator");
    if (has_decorator(*definition)) tags.emplace_back("decorator");
    // Climbs from the method to the class body and on to the class declaration. Methods of object
    // literals and of class expressions fail one of these kind checks, keep `klass` empty and are
    // named like free functions.
    std::optional<std::string> klass;
    if (kind == "method_definition") {
      auto class_body = ts::parent(*definition);
      if (class_body && ts::kind(*class_body) == "class_body") {
        auto class_node = ts::parent(*class_body);
        if (class_node &&
            (ts::kind(*class_node) == "class_declaration" || ts::kind(*class_node) == "abstract_class_declaration")) {
          if (auto id = ts::first_child_of_kind(*class_node, "type_identifier")) {
            klass = std::string(ts::text(*id, source));
          }
        }
      }
    }
    if (klass) tags.push_back("class:" + *klass);
    const bool method = kind == "method_definition";
    if (method && has_modifier(*definition, source, "static")) tags.emplace_back("static");
    if (method && has_modifier(*definition, source, "private")) tags.emplace_back("private");
    if (has_modifier(*definition, source, "readonly")) tags.emplace_back("readonly");
    if (method) {
      bool getter = false, setter = false;
      for (TSNode child : kids) {
        const std::string_view k = ts::kind(child);
        // Stops at the name before the leaf test below, so a method that is itself called get, as
        // in `get() {}`, is not taken for a getter.
        if (k == "property_identifier" || k == "private_property_identifier") break;
        if (!ts::is_leaf(child)) continue;
        getter = getter || ts::text(child, source) == "get";
        setter = setter || ts::text(child, source) == "set";
      }
      if (getter) tags.emplace_back("getter");
      if (setter) tags.emplace_back("setter");
    }
    if (name.size() >= 4 && (name.starts_with("test") || name.starts_with("Test"))) tags.emplace_back("test");
    // Starts at 1 for the single path through a function without branches. A body holding just `if
    // (a && b) return;` ends at 3: the base, the if and the &&.
    std::uint32_t count = 1;
    if (body) complexity(*body, source, count);
    tags.push_back("complexity:" + std::to_string(count));
    // For the path a.ts, method run of class Job becomes a.ts::Job::run, and a free function run
    // becomes a.ts::run.
    std::string qualified =
        klass ? path + "::" + *klass + "::" + std::string(name) : path + "::" + std::string(name);
    std::optional<std::string> code;
    // Functions keep their full text, whereas classes, interfaces and enums go through
    // truncate_code.
    if (store_code) code = std::string(ts::text(*definition, source));
    out.functions.push_back(
        make_record(name, path, qualified, *definition, language, std::move(tags), std::move(code)));
    // Uses the same qualified name as the record above, which is why that string is not moved into
    // make_record.
    if (body) collect_calls(*q.calls, *body, q.call_name, source, qualified, out.calls);
    return true;
  });

  // Returns an error message, or nullopt both when the pass has finished and when its query is
  // null. It serves both class queries because they use the same capture names.
  auto class_pass = [&](const ts::QueryPtr& query, bool is_abstract) -> std::optional<std::string> {
    if (!query) return std::nullopt;
    auto name_index = ts::capture_index(*query, "class_name");
    auto body_index = ts::capture_index(*query, "class_body");
    auto def_index = ts::capture_index(*query, "class_def");
    // All three lookups are checked before the matches run, since the callback dereferences them
    // without a test.
    for (const auto* index : {&name_index, &body_index, &def_index}) {
      if (!*index) return index->error();
    }
    ts::for_each_match(*query, root, [&](const ts::Match& match) {
      auto name_node = match.get(*name_index);
      auto definition = match.get(*def_index);
      if (!name_node || !definition) return true;
      out.functions.push_back(class_record(ts::text(*name_node, source), *definition, match.get(*body_index), path,
                                           source, store_code, language, is_abstract));
      return true;
    });
    return std::nullopt;
  };
  if (auto error = class_pass(q.classes, false)) return std::unexpected(*error);
  if (auto error = class_pass(q.abstract_classes, true)) return std::unexpected(*error);

  // The three remaining passes share one shape: name, definition, body, and tags from the body.
  auto simple_pass = [&](const ts::QueryPtr& query, std::string_view prefix, bool has_body, bool truncate,
                         auto&& add_tags) -> std::optional<std::string> {
    if (!query) return std::nullopt;
    // The prefix selects the captures: "iface" gives iface_name, iface_body and iface_def, so a
    // query and the prefix passed for it must be changed together.
    const std::string p(prefix);
    auto name_index = ts::capture_index(*query, p + "_name");
    if (!name_index) return name_index.error();
    // Starts out holding a value, and is read only when `has_body` is set; the alias query has no
    // body capture to look up.
    std::expected<std::uint32_t, std::string> body_index = 0u;
    if (has_body) {
      body_index = ts::capture_index(*query, p + "_body");
      if (!body_index) return body_index.error();
    }
    auto def_index = ts::capture_index(*query, p + "_def");
    if (!def_index) return def_index.error();
    ts::for_each_match(*query, root, [&](const ts::Match& match) {
      auto name_node = match.get(*name_index);
      auto definition = match.get(*def_index);
      if (!name_node || !definition) return true;
      const std::string_view name = ts::text(*name_node, source);
      std::vector<std::string> tags;
      // The callback fills the whole tag list, so each kind decides its own tags and their order.
      // It receives nullopt as body for aliases.
      add_tags(tags, *definition, has_body ? match.get(*body_index) : std::nullopt);
      std::optional<std::string> code;
      if (store_code) code = truncate ? truncate_code(*definition, source) : std::string(ts::text(*definition, source));
      out.functions.push_back(make_record(name, path, path + "::" + std::string(name), *definition, language,
                                          std::move(tags), std::move(code)));
      return true;
    });
    return std::nullopt;
  };
  auto interface_tags = [&](std::vector<std::string>& tags, TSNode definition, std::optional<TSNode> body) {
    tags.emplace_back("interface");
    if (exported(definition)) tags.emplace_back("export");
    if (auto clause = ts::first_child_of_kind(definition, "extends_type_clause")) {
      std::string_view text = ts::text(*clause, source);
      while (text.starts_with("extends")) text.remove_prefix(7);
      text = base::trim_whitespace(text);
      if (!text.empty()) {
        // Keeps the first base type only, cutting at the comma and then at the "<". "Map<K, V>,
        // Other" becomes "Map<K" and then "Map", so a comma inside the type arguments does no
        // harm.
        text = base::trim_whitespace(text.substr(0, text.find(',')));
        text = base::trim_whitespace(text.substr(0, text.find('<')));
        if (!text.empty()) tags.push_back("extends:" + std::string(text));
      }
    }
    if (body) {
      // Property signatures count as well: an interface with two methods and one property gets
      // methods:3.
      tags.push_back("methods:" + std::to_string(ts::count_children_of_kind(*body, "method_signature") +
                                                 ts::count_children_of_kind(*body, "property_signature")));
    }
  };
  auto enum_tags = [&](std::vector<std::string>& tags, TSNode definition, std::optional<TSNode> body) {
    tags.emplace_back("enum");
    if (exported(definition)) tags.emplace_back("export");
    for (TSNode child : ts::children(definition)) {
      // A const modifier stands before the enum keyword, so the search ends there and does not
      // reach the name or the body.
      if (ts::kind(child) == "enum" || ts::text(child, source) == "enum") break;
      if (ts::is_leaf(child) && ts::text(child, source) == "const") {
        tags.emplace_back("const");
        break;
      }
    }
    if (body) tags.push_back("variants:" + std::to_string(ts::count_children_of_kind(*body, "enum_assignment")));
  };
  auto alias_tags = [&](std::vector<std::string>& tags, TSNode definition, std::optional<TSNode>) {
    tags.emplace_back("type_alias");
    if (exported(definition)) tags.emplace_back("export");
  };
  // The braces run all three passes in this order before the loop looks at any result, so the
  // records come out as interfaces, enums, aliases. The first error in that order is the one
  // returned.
  for (auto error : {simple_pass(q.interfaces, "iface", true, true, interface_tags),
                     simple_pass(q.enums, "enum", true, true, enum_tags),
                     simple_pass(q.aliases, "type", false, false, alias_tags)}) {
    if (error) return std::unexpected(*error);
  }
  return out;
}

}  // namespace kestrune::ingest::languages::typescript
