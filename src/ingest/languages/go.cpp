// Go: functions and methods with their receiver, test kind, error result and complexity; then
// struct, interface and other named types.
#include "ingest/languages/front_end_support.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::go {

namespace {

// Turns one Go syntax tree into records in four passes over the same root: a query loop for
// functions and methods, then tree walks for structs, interfaces and the remaining named types.
// Records therefore come out grouped by pass, not in source order. Calls are gathered only in the
// first pass, from each matched body, under the qualified id just built for that function. The
// compiled queries come from built_once; all other state is local to one parse call.
constexpr std::string_view kFunctionQuery = R"(
        (function_declaration
          name: (identifier) @fn_name
          body: (block) @fn_body) @fn_def

        (method_declaration
          name: (field_identifier) @fn_name
          body: (block) @fn_body) @fn_def
    )";
// Only the last name of the callee is captured: f() gives "f", and both pkg.F() and a.b.F() give
// "F". A called function literal matches neither pattern.
constexpr std::string_view kCallQuery = R"(
        (call_expression
          function: [
            (identifier) @call_name
            (selector_expression field: (field_identifier) @call_name)
          ])
    )";

// Capture ids are numbered per query, so the fn_ ids are valid only for matches of functions and
// call_name only for matches of calls.
struct Queries {
  ts::QueryPtr functions, calls;
  std::uint32_t fn_name, fn_body, fn_def, call_name;
};

std::expected<Queries, std::string> build_queries() {
  Queries q{};
  constexpr std::string_view texts[] = {kFunctionQuery, kCallQuery};
  // The middle number is the query's index in texts, and the reads of compiled below use the same
  // indices. Reordering texts means changing all three places.
  const CaptureSlot captures[] = {
      {&q.fn_name, 0, "fn_name"}, {&q.fn_body, 0, "fn_body"}, {&q.fn_def, 0, "fn_def"}, {&q.call_name, 1, "call_name"}};
  auto compiled = compile_queries(grammar_for(Language::Go), texts, captures);
  if (!compiled) return std::unexpected(compiled.error());
  q.functions = (*compiled)[0];
  q.calls = (*compiled)[1];
  return q;
}

}  // namespace

// Counts decision points; parse adds 1 for the function itself. "if a && b || c" gives 3: one for
// the if and one for each operator, so a body holding only that is tagged complexity:4. A case
// with expressions adds one and default adds none, while a type switch adds one however many cases
// it has.
std::uint32_t count_complexity(TSNode node, std::string_view source) {
  std::uint32_t n = 0;
  ts::walk(node, [&](TSNode current) {
    const std::string_view k = ts::kind(current);
    if (k == "if_statement" || k == "for_statement" || k == "expression_case" || k == "select_statement" ||
        k == "switch_statement" || k == "communication_case" || k == "type_switch_statement") {
      ++n;
    } else if (k == "binary_expression") {
      for (TSNode child : ts::children(current)) {
        // Only leaves are compared, so a nested binary expression is left to its own visit and its
        // operator is not counted twice. A plain operand is a leaf too, but its text cannot equal
        // an operator.
        if (ts::is_leaf(child)) {
          const std::string_view op = ts::text(child, source);
          n += op == "&&" || op == "||";
        }
      }
    }
  });
  return n;
}

namespace {

// A method's receiver is its first parameter list, ahead of the name. Both (s Server) and (s
// *Server) give "Server"; the variable s is an identifier, not a type_identifier, and is passed
// over.
std::optional<std::string> receiver_of(TSNode definition, std::string_view source) {
  auto list = ts::first_child_of_kind(definition, "parameter_list");
  if (!list) return std::nullopt;
  auto declaration = ts::first_child_of_kind(*list, "parameter_declaration");
  if (!declaration) return std::nullopt;
  for (TSNode child : ts::children(*declaration)) {
    const std::string_view k = ts::kind(child);
    if (k == "type_identifier") return std::string(ts::text(child, source));
    if (k == "pointer_type") {
      if (auto id = ts::first_child_of_kind(child, "type_identifier")) return std::string(ts::text(*id, source));
      // Reached when the pointer's target is not a plain name: *List[T] has its type name one
      // level deeper, so the stars are stripped from the text and "List[T]" is the receiver.
      std::string_view whole = ts::text(child, source);
      while (whole.starts_with('*')) whole.remove_prefix(1);
      return std::string(whole);
    }
  }
  return std::nullopt;
}

// Finds the result by position among the definition's children. In func (s *S) Run(x int) (int,
// error) the lists are receiver, parameters and results; the third exceeds params_ordinal 2, so
// its text is searched. Without the ordinal, an error among the parameters would count as a
// result.
bool returns_error(TSNode definition, std::string_view source, bool is_method) {
  std::size_t lists = 0;
  bool name_passed = false;
  const std::size_t params_ordinal = is_method ? 2 : 1;
  for (TSNode child : ts::children(definition)) {
    const std::string_view k = ts::kind(child);
    if (k == "parameter_list") {
      ++lists;
      if (name_passed && lists > params_ordinal && contains(ts::text(child, source), "error")) return true;
      continue;
    }
    if (k == "identifier" || k == "field_identifier") {
      name_passed = true;
      continue;
    }
    // A single result without parentheses is not a parameter_list, so its whole text must equal
    // "error". The name itself never gets here, because the branch above continues.
    if (name_passed && k != "block" && k != "func" && ts::text(child, source) == "error") return true;
  }
  return false;
}

// Counts lists as returns_error does, but looks only at the parameters: list 1 of a function, list
// 2 of a method.
bool is_variadic(TSNode definition, std::string_view source, bool is_method) {
  std::size_t lists = 0;
  const std::size_t wanted = is_method ? 2 : 1;
  for (TSNode child : ts::children(definition)) {
    if (ts::kind(child) != "parameter_list") continue;
    if (++lists == wanted) {
      return ts::has_child_of_kind(child, "variadic_parameter_declaration") || contains(ts::text(child, source), "...");
    }
  }
  return false;
}

// Writes nothing unless the spec's type is of the wanted kind, which lets the same walk serve
// structs and interfaces. The code text and the node given to make_record are the whole
// declaration, so specs grouped in one type ( ... ) block share them.
void type_record(TSNode spec, TSNode declaration, std::string_view wanted, std::string_view source,
                 const std::string& path, bool store_code, std::vector<ParsedFunction>& out) {
  std::optional<TSNode> name, type;
  const std::uint32_t count = ts_node_named_child_count(spec);
  for (std::uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(spec, i);
    if (!name && ts::kind(child) == "type_identifier") name = child;
    if (!type && ts::kind(child) == wanted) type = child;
  }
  if (!name || !type) return;
  const std::string_view name_text = ts::text(*name, source);
  std::vector<std::string> tags;
  if (wanted == "struct_type") {
    tags.emplace_back("struct");
    std::size_t fields = 0;
    if (auto list = ts::first_child_of_kind(*type, "field_declaration_list")) {
      // Counts declarations, not names: "X, Y int" is one field.
      fields = ts::count_children_of_kind(*list, "field_declaration");
    }
    tags.push_back("fields:" + std::to_string(fields));
  } else {
    tags.emplace_back("interface");
    std::size_t methods = 0;
    for (TSNode child : ts::children(*type)) {
      const std::string_view k = ts::kind(child);
      // Methods are accepted under two node kinds, either directly in the interface or one level
      // down in a method_spec_list. Embedded interfaces are not counted.
      if (k == "method_spec" || k == "method_elem") {
        ++methods;
      } else if (k == "method_spec_list") {
        const std::uint32_t n = ts_node_named_child_count(child);
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::string_view inner = ts::kind(ts_node_named_child(child, i));
          methods += inner == "method_spec" || inner == "method_elem";
        }
      }
    }
    tags.push_back("methods:" + std::to_string(methods));
  }
  if (starts_uppercase(name_text)) tags.emplace_back("export");
  std::optional<std::string> code;
  if (store_code) code = truncate_lines(ts::text(declaration, source), 20);
  out.push_back(make_record(name_text, path, path + "::" + std::string(name_text), declaration, "go",
                            std::move(tags), std::move(code)));
}

// Recurses through every node until it meets a type_declaration, so types declared inside
// functions are found too. Their id is path::Name, without the function.
void collect_types(TSNode node, std::string_view wanted, std::string_view source, const std::string& path,
                   bool store_code, std::vector<ParsedFunction>& out) {
  if (ts::kind(node) == "type_declaration") {
    for (TSNode child : ts::children(node)) {
      if (ts::kind(child) == "type_spec") type_record(child, node, wanted, source, path, store_code, out);
    }
    return;
  }
  for (TSNode child : ts::children(node)) collect_types(child, wanted, source, path, store_code, out);
}

void collect_type_aliases(TSNode node, std::string_view source, const std::string& path, bool store_code,
                          std::vector<ParsedFunction>& out) {
  if (ts::kind(node) == "type_declaration") {
    for (TSNode spec : ts::children(node)) {
      if (ts::kind(spec) != "type_spec") continue;
      std::optional<TSNode> name;
      bool composite = false;
      for (TSNode child : ts::children(spec)) {
        const std::string_view k = ts::kind(child);
        if (!name && k == "type_identifier") name = child;
        // Looks at direct children only. "type L []struct{...}" is not composite, so it is
        // recorded here, and type_record skips it for the same reason. A plain struct or interface
        // is left to the earlier passes and not recorded twice.
        composite = composite || k == "struct_type" || k == "interface_type";
      }
      if (composite || !name) continue;
      const std::string_view name_text = ts::text(*name, source);
      std::vector<std::string> tags{"type_alias"};
      if (starts_uppercase(name_text)) tags.emplace_back("export");
      std::optional<std::string> code;
      if (store_code) code = std::string(ts::text(node, source));
      out.push_back(make_record(name_text, path, path + "::" + std::string(name_text), node, "go", std::move(tags),
                                std::move(code)));
    }
    return;
  }
  for (TSNode child : ts::children(node)) collect_type_aliases(child, source, path, store_code, out);
}

}  // namespace

FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code) {
  const auto& q = built_once<build_queries>();
  if (!q) return std::unexpected(q.error());
  FrontEndOutput out;
  const TSNode root = ts_tree_root_node(tree);
  ts::for_each_match(*q->functions, root, [&](const ts::Match& match) {
    auto name_node = match.get(q->fn_name);
    auto definition = match.get(q->fn_def);
    auto body = match.get(q->fn_body);
    // Returning true moves on to the next match.
    if (!name_node || !definition) return true;
    const std::string_view name = ts::text(*name_node, source);
    const std::string_view def_text = ts::text(*definition, source);
    std::vector<std::string> tags;
    if (starts_uppercase(name)) tags.emplace_back("export");
    const bool is_method = ts::kind(*definition) == "method_declaration";
    std::optional<std::string> receiver;
    if (is_method) {
      tags.emplace_back("method");
      receiver = receiver_of(*definition, source);
      if (receiver) tags.push_back("receiver:" + *receiver);
    }
    // At most one tag of this chain is added. The test and benchmark tags need the prefix and the
    // testing type in the text, so TestMain(m *testing.M) does not qualify by its signature; an
    // example needs only the prefix.
    if (name.starts_with("Test") && contains(def_text, "*testing.T")) {
      tags.emplace_back("test");
    } else if (name.starts_with("Benchmark") && contains(def_text, "*testing.B")) {
      tags.emplace_back("benchmark");
    } else if (name.starts_with("Example")) {
      tags.emplace_back("example");
    } else if (name == "init") {
      tags.emplace_back("init");
    }
    if (body) {
      if (ts::has_kind(*body, "go_statement")) tags.emplace_back("goroutine");
      if (ts::has_kind(*body, "defer_statement")) tags.emplace_back("defer");
    }
    if (returns_error(*definition, source, is_method)) tags.emplace_back("returns_error");
    if (is_variadic(*definition, source, is_method)) tags.emplace_back("variadic");
    if (body) tags.push_back("complexity:" + std::to_string(1 + count_complexity(*body, source)));
    // With path a.go, func (s *S) Run() becomes a.go::S::Run and func Run() becomes a.go::Run. A
    // method whose receiver_of is empty takes the second form.
    std::string qualified = receiver ? path + "::" + *receiver + "::" + std::string(name)
                                     : path + "::" + std::string(name);
    std::optional<std::string> code;
    if (store_code) code = std::string(def_text);
    out.functions.push_back(make_record(name, path, qualified, *definition, "go", std::move(tags), std::move(code)));
    // Uses the same qualified id as the record above, which is what ties each call to its caller.
    if (body) collect_calls(*q->calls, *body, q->call_name, source, qualified, out.calls);
    return true;
  });
  collect_types(root, "struct_type", source, path, store_code, out.functions);
  collect_types(root, "interface_type", source, path, store_code, out.functions);
  collect_type_aliases(root, source, path, store_code, out.functions);
  return out;
}

}  // namespace kestrune::ingest::languages::go
