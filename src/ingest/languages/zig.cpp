// Zig: functions with their modifiers, unsafe builtins and complexity; tests; named containers.
#include "ingest/languages/front_end_support.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::zig {

namespace {

// The body is part of the pattern, so a prototype without one, such as an extern function
// declaration, produces no record.
constexpr std::string_view kFunctionQuery = R"(
        (function_declaration
          name: (identifier) @fn_name
          body: (block) @fn_body) @fn_def
    )";
constexpr std::string_view kCallQuery = R"(
        (call_expression
          function: [
            (identifier) @call_name
            (field_expression member: (identifier) @call_name)
          ])
    )";
// Matches each builtin, harmless or not; has_unsafe_ops then filters them by name. Inline assembly
// needs no such filter.
constexpr std::string_view kUnsafeQuery = R"(
        (builtin_identifier) @builtin
        (asm_expression) @asm
    )";
constexpr std::string_view kTestQuery = R"(
        (test_declaration) @test_def
    )";

struct Queries {
  // Indexed by position in `texts` below: 0 functions, 1 calls, 2 unsafe operations, 3 tests.
  // parse uses these numbers directly, so the order must not change on one side only.
  std::vector<ts::QueryPtr> q;
  std::uint32_t fn_name, fn_body, fn_def, call_name, builtin, assembly, test_def;
};

std::expected<Queries, std::string> build_queries() {
  Queries q{};
  constexpr std::string_view texts[] = {kFunctionQuery, kCallQuery, kUnsafeQuery, kTestQuery};
  // The middle value names the query that defines the capture. builtin and asm both belong to
  // query 2 and are told apart by their capture numbers.
  const CaptureSlot captures[] = {
      {&q.fn_name, 0, "fn_name"}, {&q.fn_body, 0, "fn_body"}, {&q.fn_def, 0, "fn_def"},
      {&q.call_name, 1, "call_name"}, {&q.builtin, 2, "builtin"}, {&q.assembly, 2, "asm"},
      {&q.test_def, 3, "test_def"},
  };
  return compiled_into(q, grammar_for(Language::Zig), texts, captures);
}

// Compared with the full text of the builtin, so each entry needs its leading @.
constexpr std::string_view kUnsafeBuiltins[] = {"@ptrCast",  "@bitCast",   "@intCast",    "@cImport",
                                                "@truncate", "@cInclude",  "@alignCast",  "@intFromPtr",
                                                "@ptrFromInt", "@setRuntimeSafety"};

}  // namespace

// `builtin` and `assembly` must be capture numbers of the `query` passed in, as numbers from
// another query could point at unrelated captures.
bool has_unsafe_ops(TSNode node, std::string_view source, const TSQuery& query, std::uint32_t builtin,
                    std::uint32_t assembly) {
  bool found = false;
  ts::for_each_match(query, node, [&](const ts::Match& match) {
    for (const auto& [index, captured] : match.captures) {
      if (index == assembly ||
          (index == builtin && std::ranges::find(kUnsafeBuiltins, ts::text(captured, source)) !=
                                   std::end(kUnsafeBuiltins))) {
        found = true;
        // One hit settles the answer, so returning false ends the query run early.
        return false;
      }
    }
    return true;
  });
  return found;
}

// Adds to the caller's counter, which parse starts at 1. A switch counts once however many prongs
// it has, and each try or catch expression counts as a branch.
void complexity(TSNode node, std::string_view source, std::uint32_t& counter) {
  ts::walk(node, [&](TSNode current) {
    const std::string_view k = ts::kind(current);
    if (k == "if_statement" || k == "if_expression" || k == "for_statement" || k == "for_expression" ||
        k == "while_statement" || k == "while_expression" || k == "try_expression" || k == "catch_expression" ||
        k == "switch_expression") {
      ++counter;
    } else if (k == "binary_expression") {
      // The logical operators are keywords here and appear as leaf children, so `a and b or c`,
      // two nested binary expressions, adds 2.
      for (TSNode child : ts::children(current)) {
        if (!ts::is_leaf(child)) continue;
        const std::string_view op = ts::text(child, source);
        counter += op == "or" || op == "and" || op == "orelse";
      }
    }
  });
}

// Records containers that are bound to a name, as in `const Point = struct { ... };`. A container
// without such a declaration gets no record, though its children are still searched for named
// ones.
void collect_containers(TSNode root, std::string_view source, const std::string& path, bool store_code,
                        std::vector<ParsedFunction>& functions) {
  // Explicit stack, children pushed in reverse so they are visited in order.
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    std::optional<TSNode> container, name;
    if (ts::kind(node) == "variable_declaration") {
      for (TSNode child : ts::children(node)) {
        const std::string_view k = ts::kind(child);
        // The first container and the first identifier among the children win; later ones do not
        // replace them.
        if (!container && (k == "struct_declaration" || k == "enum_declaration" || k == "union_declaration" ||
                           k == "opaque_declaration")) {
          container = child;
        }
        if (!name && k == "identifier") name = child;
      }
    }
    if (container && name) {
      const std::string_view k = ts::kind(*container);
      // The tag is the node kind up to the underscore: struct_declaration gives "struct",
      // opaque_declaration gives "opaque".
      std::vector<std::string> tags{std::string(k.substr(0, k.find('_')))};
      if (ts::has_child_of_kind(node, "pub")) tags.emplace_back("pub");
      if (ts::has_child_of_kind(*container, "packed")) tags.emplace_back("packed");
      if (ts::has_child_of_kind(*container, "extern")) tags.emplace_back("extern");
      tags.push_back("fields:" + std::to_string(ts::count_children_of_kind(*container, "container_field")));
      tags.push_back("methods:" + std::to_string(ts::count_children_of_kind(*container, "function_declaration")));
      const std::string_view name_text = ts::text(*name, source);
      std::optional<std::string> code;
      if (store_code) code = truncate_lines(ts::text(node, source), 20);
      functions.push_back(make_record(name_text, path, path + "::" + std::string(name_text), node, "zig",
                                      std::move(tags), std::move(code)));
      // Continues inside the container, so named containers nested in it get records of their own.
      // The other children of the declaration are not visited.
      stack.push_back(*container);
      continue;
    }
    auto kids = ts::children(node);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      const std::string_view k = ts::kind(*it);
      // Functions and tests are not entered, so a struct declared in a function body, including
      // one that the function returns, is not recorded.
      if (k != "function_declaration" && k != "test_declaration") stack.push_back(*it);
    }
  }
}

// Appends functions, then tests, then containers to one list. The function query starts at the
// root and matches at any depth, so functions inside a struct are recorded too, under the path and
// their own name.
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code) {
  const auto& qs = built_once<build_queries>();
  if (!qs) return std::unexpected(qs.error());
  const Queries& q = *qs;
  FrontEndOutput out;
  const TSNode root = ts_tree_root_node(tree);

  ts::for_each_match(*q.q[0], root, [&](const ts::Match& match) {
    auto name_node = match.get(q.fn_name);
    auto definition = match.get(q.fn_def);
    auto body = match.get(q.fn_body);
    if (!name_node || !definition) return true;
    const std::string_view name = ts::text(*name_node, source);
    std::vector<std::string> tags;
    const auto kids = ts::children(*definition);
    for (TSNode child : kids) {
      const std::string_view k = ts::kind(child);
      if (k == "pub" || k == "inline" || k == "extern" || k == "export" || k == "noinline" || k == "threadlocal") {
        tags.emplace_back(k);
      } else if (ts::is_leaf(child)) {
        const std::string_view t = ts::text(child, source);
        // push_unique keeps a keyword from being tagged twice when the kind branch above has
        // already added it.
        if (t == "threadlocal" || t == "export") push_unique(tags, t);
      }
    }
    for (TSNode child : kids) {
      // Looks through the text of the parameter list, as in `fn max(comptime T: type, a: T)`. One
      // tag is enough however many parameters carry the keyword.
      if (ts::kind(child) == "parameters" && contains(ts::text(child, source), "comptime")) {
        tags.emplace_back("comptime");
        break;
      }
    }
    // Only the body is searched, so a builtin used in the signature does not lead to the tag.
    if (body && has_unsafe_ops(*body, source, *q.q[2], q.builtin, q.assembly)) tags.emplace_back("unsafe");
    std::uint32_t count = 1;
    if (body) complexity(*body, source, count);
    tags.push_back("complexity:" + std::to_string(count));
    std::string qualified = path + "::" + std::string(name);
    std::optional<std::string> code;
    if (store_code) code = std::string(ts::text(*definition, source));
    out.functions.push_back(make_record(name, path, qualified, *definition, "zig", std::move(tags), std::move(code)));
    if (body) collect_calls(*q.q[1], *body, q.call_name, source, qualified, out.calls);
    return true;
  });

  ts::for_each_match(*q.q[3], root, [&](const ts::Match& match) {
    for (const auto& [index, test] : match.captures) {
      if (index != q.test_def) continue;
      const auto kids = ts::children(test);
      std::string test_name;
      // Kept apart from the text so that a test with an empty string as its name is not renamed as
      // anonymous.
      bool named = false;
      for (TSNode child : kids) {
        const std::string_view k = ts::kind(child);
        if (k == "identifier") {
          test_name = std::string(ts::text(child, source));
          named = true;
          break;
        }
        // The quotes are stripped here and put back only in the record's display name: `test
        // "adds" {}` gets the name test "adds" and a qualified name ending in ::test::adds.
        if (k == "string" || k == "string_literal") {
          std::string_view t = ts::text(child, source);
          while (t.starts_with('"')) t.remove_prefix(1);
          while (t.ends_with('"')) t.remove_suffix(1);
          test_name = std::string(t);
          named = true;
          break;
        }
      }
      if (!named) test_name = "anonymous_" + std::to_string(ts::start_line(test));
      std::vector<std::string> tags{"test"};
      if (ts::has_child_of_kind(test, "pub")) tags.emplace_back("pub");
      auto block = ts::first_child_of_kind(test, "block");
      // The complexity and unsafe tags and the calls all depend on the block; without one the test
      // still gets its record.
      if (block) {
        std::uint32_t count = 1;
        complexity(*block, source, count);
        tags.push_back("complexity:" + std::to_string(count));
        if (has_unsafe_ops(*block, source, *q.q[2], q.builtin, q.assembly)) tags.emplace_back("unsafe");
      }
      // The extra test segment keeps a test named after a function from sharing that function's
      // qualified name.
      std::string qualified = path + "::test::" + test_name;
      std::optional<std::string> code;
      if (store_code) code = std::string(ts::text(test, source));
      out.functions.push_back(make_record("test \"" + test_name + "\"", path, qualified, test, "zig", std::move(tags),
                                          std::move(code)));
      if (block) collect_calls(*q.q[1], *block, q.call_name, source, qualified, out.calls);
    }
    return true;
  });

  collect_containers(root, source, path, store_code, out.functions);
  return out;
}

}  // namespace kestrune::ingest::languages::zig
