// Python: functions and methods with decorators, generators and complexity; then classes with their
// counts and bases.
#include "base/utf8.h"
#include "ingest/languages/front_end_support.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::python {

namespace {

// Turns one Python syntax tree into records with two query loops over the same root, first
// functions and methods, then classes, so every function record precedes the class records. Each
// function's body is searched further for yields, decision points and calls, and the calls carry
// the function's qualified id. Class records hold counts and base tags but add no calls. Helpers
// climb from a definition to its parents to find decorators and the owning class.
constexpr std::string_view kFunctionQuery = R"(
        (function_definition
          name: (identifier) @fn_name
          body: (block) @fn_body) @fn_def
    )";
// Keeps only the last name of the callee: f() gives "f" and a.b.c() gives "c".
constexpr std::string_view kCallQuery = R"(
        (call
          function: [
            (identifier) @call_name
            (attribute attribute: (identifier) @call_name)
          ])
    )";
constexpr std::string_view kClassQuery = R"(
        (class_definition
          name: (identifier) @class_name
          body: (block) @class_body) @class_def
    )";
constexpr std::string_view kYieldQuery = R"(
        (yield) @yield_expr
    )";

// q is read by position: 0 functions, 1 calls, 2 classes, 3 yields. The order of texts, the
// numbers in the capture slots and the indices used in parse must agree, because a capture id
// means something only within its own query.
struct Queries {
  std::vector<ts::QueryPtr> q;
  std::uint32_t fn_name, fn_body, fn_def, call_name, class_name, class_body, class_def, yield_expr;
};

std::expected<Queries, std::string> build_queries() {
  Queries q{};
  constexpr std::string_view texts[] = {kFunctionQuery, kCallQuery, kClassQuery, kYieldQuery};
  const CaptureSlot captures[] = {
      {&q.fn_name, 0, "fn_name"},       {&q.fn_body, 0, "fn_body"},       {&q.fn_def, 0, "fn_def"},
      {&q.call_name, 1, "call_name"},   {&q.class_name, 2, "class_name"}, {&q.class_body, 2, "class_body"},
      {&q.class_def, 2, "class_def"},   {&q.yield_expr, 3, "yield_expr"},
  };
  return compiled_into(q, grammar_for(Language::Python), texts, captures);
}

// Matched against the bases written in the class header only. A class deriving from a project's
// own MyError gets no exception tag, even if MyError derives from Exception.
constexpr std::string_view kExceptionBases[] = {"Exception",    "BaseException",  "ValueError",     "TypeError",
                                                "RuntimeError", "IOError",        "OSError",        "KeyError",
                                                "IndexError",   "AttributeError", "NotImplementedError",
                                                "StopIteration"};
constexpr std::string_view kEnumBases[] = {"Enum", "IntEnum", "StrEnum", "Flag", "IntFlag"};

// A decorated function or class is wrapped in a decorated_definition node, with the decorators as
// its siblings. They have to be looked up from this parent, not among the definition's children.
std::optional<TSNode> decorated_parent(TSNode definition) {
  auto p = ts::parent(definition);
  if (p && ts::kind(*p) == "decorated_definition") return p;
  return std::nullopt;
}

// The class name when the definition is a method of the nearest class.
std::optional<std::string> method_class(TSNode definition, std::string_view source) {
  auto container = ts::parent(definition);
  // Steps over the decorator wrapper so that decorated and plain methods climb the same way:
  // definition, block, class_definition. A function nested in a method stops at the next checks,
  // since its block belongs to a function_definition, and so it gets no class.
  if (container && ts::kind(*container) == "decorated_definition") container = ts::parent(*container);
  if (!container || ts::kind(*container) != "block") return std::nullopt;
  auto klass = ts::parent(*container);
  if (!klass || ts::kind(*klass) != "class_definition") return std::nullopt;
  auto name = ts::first_child_of_kind(*klass, "identifier");
  if (!name) return std::nullopt;
  return std::string(ts::text(*name, source));
}

// Class text is cut at 20 lines with a marker, while function text is stored whole.
std::string class_code(std::string_view text) {
  return truncate_lines(text, 20, "    # ... truncated");
}

}  // namespace

// Adds to the caller's counter instead of returning a count; parse starts it at 1. "if a and b:"
// adds 2, one for the if and one for the boolean operator, giving complexity:3. "a and b and c"
// nests two operators and adds 2.
void complexity(TSNode node, std::uint32_t& counter) {
  ts::walk(node, [&](TSNode current) {
    const std::string_view k = ts::kind(current);
    counter += k == "if_statement" || k == "for_statement" || k == "while_statement" || k == "except_clause" ||
               k == "boolean_operator" || k == "assert_statement" || k == "conditional_expression" ||
               k == "list_comprehension" || k == "set_comprehension" || k == "dictionary_comprehension" ||
               k == "generator_expression";
  });
}

// Tests one name against the text of a base list. For "(abc.ABC, Generic[T])" the pieces reduce to
// "ABC" and "Generic", so "ABC" matches and "Gen" does not. "()" leaves one empty piece and
// answers false.
bool has_base(std::string_view list, std::string_view wanted) {
  std::string_view rest = base::trim_whitespace(list);
  if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
  std::size_t start = 0;
  while (true) {
    const auto comma = rest.find(',', start);
    std::string_view piece =
        base::trim_whitespace(rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (const auto dot = piece.rfind('.'); dot != std::string_view::npos) piece = piece.substr(dot + 1);
    // Without a "[" find returns npos, and substr then keeps the whole piece.
    piece = base::trim_whitespace(piece.substr(0, piece.find('[')));
    if (piece == wanted) return true;
    // Tested after the comparison, so the last piece, which no comma follows, is still checked.
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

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
    for (TSNode child : ts::children(*definition)) {
      // The async keyword is a bare token among the definition's children, so it is recognised by
      // its text.
      if (ts::text(child, source) == "async") {
        tags.emplace_back("async");
        break;
      }
    }
    if (name.size() >= 5 && name.starts_with("test_")) tags.emplace_back("test");
    // "__init__" is dunder and "_x" is private, while "__x" gets neither tag. The length checks
    // keep "____" from being dunder and "_" from being private.
    if (name.size() >= 5 && name.starts_with("__") && name.ends_with("__")) tags.emplace_back("dunder");
    if (name.size() >= 2 && name.starts_with('_') && !name.starts_with("__")) tags.emplace_back("private");
    if (body) {
      bool generator = false;
      ts::for_each_match(*q.q[3], *body, [&](const ts::Match& m) {
        for (const auto& capture : m.captures) {
          if (capture.first == q.yield_expr) {
            generator = true;
            // One yield is enough, so returning false ends the search.
            return false;
          }
        }
        return true;
      });
      if (generator) tags.emplace_back("generator");
    }
    if (auto decorated = decorated_parent(*definition)) {
      for (TSNode child : ts::children(*decorated)) {
        if (ts::kind(child) != "decorator") continue;
        const std::string_view text = ts::text(child, source);
        // The first hit decides, so a decorator adds at most one tag, but several decorators add
        // one each: @property over @abstractmethod gives both. These are substring tests, so
        // @functools.cached_property also counts as property.
        if (contains(text, "staticmethod")) tags.emplace_back("static");
        else if (contains(text, "classmethod")) tags.emplace_back("classmethod");
        else if (contains(text, "property")) tags.emplace_back("property");
        else if (contains(text, "abstractmethod")) tags.emplace_back("abstract");
        else if (contains(text, "overload")) tags.emplace_back("overload");
      }
    }
    const auto klass = method_class(*definition, source);
    if (klass) tags.push_back("class:" + *klass);
    std::uint32_t count = 1;
    if (body) complexity(*body, count);
    tags.push_back("complexity:" + std::to_string(count));
    // With path m.py, run in class A becomes m.py::A::run and a plain function becomes m.py::run.
    // Of nested classes only the innermost is named.
    std::string qualified =
        klass ? path + "::" + *klass + "::" + std::string(name) : path + "::" + std::string(name);
    std::optional<std::string> code;
    if (store_code) code = std::string(ts::text(*definition, source));
    out.functions.push_back(
        make_record(name, path, qualified, *definition, "python", std::move(tags), std::move(code)));
    // Passes the id stored in the record above, so each call can be traced to its caller.
    if (body) collect_calls(*q.q[1], *body, q.call_name, source, qualified, out.calls);
    return true;
  });

  ts::for_each_match(*q.q[2], root, [&](const ts::Match& match) {
    auto name_node = match.get(q.class_name);
    auto definition = match.get(q.class_def);
    auto body = match.get(q.class_body);
    if (!name_node || !definition) return true;
    const std::string_view name = ts::text(*name_node, source);
    std::vector<std::string> tags{"class"};
    if (!name.starts_with('_')) tags.emplace_back("pub");
    std::size_t methods = 0, fields = 0;
    if (body) {
      for (TSNode child : ts::children(*body)) {
        const std::string_view k = ts::kind(child);
        // Only direct children of the class body are counted, so a method defined under an if is
        // not included.
        if (k == "function_definition") {
          ++methods;
        } else if (k == "decorated_definition") {
          // A decorated nested class has the same wrapper, so the wrapped node must be a function
          // to count.
          methods += ts::has_child_of_kind(child, "function_definition");
        } else if (k == "expression_statement") {
          // Counts statements, not names: "a = b = 1" is one field and a docstring is none.
          // Attributes set on self inside methods are not seen here.
          fields += ts::has_child_of_kind(child, "assignment") || ts::has_child_of_kind(child, "augmented_assignment");
        }
      }
    }
    tags.push_back("methods:" + std::to_string(methods));
    tags.push_back("fields:" + std::to_string(fields));
    if (auto decorated = decorated_parent(*definition)) {
      for (TSNode child : ts::children(*decorated)) {
        if (ts::kind(child) == "decorator" && contains(ts::text(child, source), "dataclass")) {
          tags.emplace_back("dataclass");
          // Stops so that the tag is added once.
          break;
        }
      }
    }
    // A class written without parentheses has no such field and gets none of the base tags.
    if (auto bases = ts::field(*definition, "superclasses")) {
      const std::string_view list = ts::text(*bases, source);
      if (has_base(list, "ABC") || has_base(list, "ABCMeta")) tags.emplace_back("abstract");
      if (std::ranges::any_of(kExceptionBases, [&](std::string_view b) { return has_base(list, b); })) {
        tags.emplace_back("exception");
      }
      if (std::ranges::any_of(kEnumBases, [&](std::string_view b) { return has_base(list, b); })) {
        tags.emplace_back("enum");
      }
    }
    std::optional<std::string> code;
    if (store_code) code = class_code(ts::text(*definition, source));
    // The id path::Class is also the prefix of its methods' ids, which links the two without a
    // separate field.
    out.functions.push_back(make_record(name, path, path + "::" + std::string(name), *definition, "python",
                                        std::move(tags), std::move(code)));
    return true;
  });
  return out;
}

}  // namespace kestrune::ingest::languages::python
