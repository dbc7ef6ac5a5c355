// Swift: functions, initializers, deinitializers, types, protocols and typealiases, with the tags of
// swift_analysis.cpp.
#include <unordered_set>

#include "ingest/languages/front_end_support.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/swift_analysis.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::swift {

namespace {

// The order must match the enumerators of Q, which index this array and the compiled queries.
// Plain calls and member calls need separate patterns because the called name sits at a different
// depth: directly in the call for `f()`, inside a navigation suffix for `x.f()`.
constexpr std::string_view kTexts[] = {
    R"(
        (function_declaration
          name: (simple_identifier) @fn_name) @fn_def
    )",
    R"(
        (call_expression
          (simple_identifier) @call_name)
    )",
    R"(
        (call_expression
          (navigation_expression
            (navigation_suffix
              (simple_identifier) @call_name)))
    )",
    R"(
        (class_declaration
          name: (type_identifier) @class_name
          (class_body) @class_body) @class_def
    )",
    R"(
        (protocol_declaration
          name: (type_identifier) @proto_name
          (protocol_body) @proto_body) @proto_def
    )",
    R"(
        (init_declaration) @init_def
    )",
    R"(
        (deinit_declaration) @deinit_def
    )",
    R"(
        (typealias_declaration
          name: (type_identifier) @alias_name) @alias_def
    )",
};
// Unscoped on purpose of use as an index: the values convert to integers without a cast in
// q.q[kFunctions] and in the capture slots.
enum Q { kFunctions, kSimpleCalls, kMemberCalls, kTypes, kProtocols, kInits, kDeinits, kAliases };

struct Queries {
  std::vector<ts::QueryPtr> q;
  // simple_call and member_call are both named call_name in their patterns, but ids belong to one
  // query, so each needs its own field.
  std::uint32_t fn_name, fn_def, simple_call, member_call, class_name, class_body, class_def, proto_name, proto_body,
      proto_def, init_def, deinit_def, alias_name, alias_def;
};

// Each slot pairs a field of the local q with the query that declares the capture; a name looked
// up in the wrong query would not be found there.
std::expected<Queries, std::string> build_queries() {
  Queries q{};
  const CaptureSlot captures[] = {
      {&q.fn_name, kFunctions, "fn_name"},       {&q.fn_def, kFunctions, "fn_def"},
      {&q.simple_call, kSimpleCalls, "call_name"}, {&q.member_call, kMemberCalls, "call_name"},
      {&q.class_name, kTypes, "class_name"},     {&q.class_body, kTypes, "class_body"},
      {&q.class_def, kTypes, "class_def"},       {&q.proto_name, kProtocols, "proto_name"},
      {&q.proto_body, kProtocols, "proto_body"}, {&q.proto_def, kProtocols, "proto_def"},
      {&q.init_def, kInits, "init_def"},         {&q.deinit_def, kDeinits, "deinit_def"},
      {&q.alias_name, kAliases, "alias_name"},   {&q.alias_def, kAliases, "alias_def"},
  };
  return compiled_into(q, grammar_for(Language::Swift), kTexts, captures);
}

// Undoes the `kind:name` form that enclosing_type returns: `struct:Point` gives Point. Without an
// enclosing type the result is Unknown, so initializer and deinitializer names always have a first
// part.
std::string type_name_of(const std::optional<std::string>& enclosing) {
  if (!enclosing) return "Unknown";
  const auto colon = enclosing->find(':');
  if (colon == std::string::npos) return *enclosing;
  std::string rest = enclosing->substr(colon + 1);
  // Stops at a second colon, so `a:b:c` would give b; without one the whole rest is kept.
  return rest.substr(0, rest.find(':'));
}

}  // namespace

// Passes run in a fixed order: functions, initializers, deinitializers, types, protocols, aliases.
// Each appends to out.functions, so records are grouped by pass and not by position in the source.
// Failed queries end the parse before any record is made.
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code) {
  const auto& qs = built_once<build_queries>();
  if (!qs) return std::unexpected(qs.error());
  const Queries& q = *qs;
  FrontEndOutput out;
  const TSNode root = ts_tree_root_node(tree);
  // limit is a number of lines, and each pass gives its own, from 100 for functions down to 10 for
  // aliases. With store_code off no text is copied.
  auto code_of = [&](TSNode node, std::uint64_t limit) -> std::optional<std::string> {
    if (!store_code) return std::nullopt;
    return truncate_lines(ts::text(node, source), limit);
  };

  std::unordered_set<std::string> function_keys;
  ts::for_each_match(*q.q[kFunctions], root, [&](const ts::Match& match) {
    auto name_node = match.get(q.fn_name);
    auto def = match.get(q.fn_def);
    if (!name_node || !def) return true;
    const std::string name(ts::text(*name_node, source));
    const std::string k1 = path + "::" + name;
    if (!function_keys.insert(k1).second &&
        !function_keys.insert(k1 + ":" + std::to_string(ts::start_line(*def))).second) {
      return true;
    }
    const std::string_view text = ts::text(*def, source);
    // Keywords are looked for in the header, while the complexity count below covers the whole
    // declaration.
    const std::string_view header = header_of(text);
    std::vector<std::string> tags;
    collect_modifier_tags(*def, source, tags);
    if (contains(header, "async ")) tags.emplace_back("async");
    if (contains(header, " throws") || contains(header, "throws ")) tags.emplace_back("throws");
    if (contains(header, " rethrows") || contains(header, "rethrows ")) tags.emplace_back("rethrows");
    if (contains(header, "mutating ")) tags.emplace_back("mutating");
    if (contains(header, "nonmutating ")) tags.emplace_back("nonmutating");
    if (contains(header, "override ")) tags.emplace_back("override");
    collect_attribute_tags(*def, source, tags);
    if (is_generic(*def, source)) tags.emplace_back("generic");
    // The tag has the form `struct:Point`; a free function gets none.
    if (auto e = enclosing_type(*def, source)) tags.push_back(*e);
    // XCTest recognises test methods by their name prefix, whereas Swift Testing marks them with
    // an attribute, so both signs are checked.
    if (name.size() >= 4 && (name.starts_with("test") || name.starts_with("Test"))) tags.emplace_back("test");
    if (contains(text, "@Test")) tags.emplace_back("test");
    std::uint32_t count = 1;
    count_complexity(*def, source, count);
    // The count starts at 1, so a missing complexity tag means a function without branches.
    if (count > 1) tags.push_back("complexity:" + std::to_string(count));
    out.functions.push_back(make_record(name, path, k1, *def, "swift", std::move(tags), code_of(*def, 100)));
    // Both passes use the same caller id, k1, which links the calls to the record just added.
    collect_calls(*q.q[kSimpleCalls], *def, q.simple_call, source, k1, out.calls);
    collect_calls(*q.q[kMemberCalls], *def, q.member_call, source, k1, out.calls);
    return true;
  });

  ts::for_each_match(*q.q[kInits], root, [&](const ts::Match& match) {
    // An initializer has no name node to capture, so the pass works from the declaration alone and
    // builds the name from the enclosing type.
    for (const auto& [index, def] : match.captures) {
      if (index != q.init_def) continue;
      std::vector<std::string> tags{"constructor"};
      collect_modifier_tags(def, source, tags);
      const std::string_view header = header_of(ts::text(def, source));
      if (contains(header, "convenience")) tags.emplace_back("convenience");
      if (contains(header, "required")) tags.emplace_back("required");
      // `init?` and `init!` are the two spellings of an initializer that can return nil.
      if (contains(header, "failable") || contains(header, "init?") || contains(header, "init!")) {
        tags.emplace_back("failable");
      }
      const auto e = enclosing_type(def, source);
      if (e) tags.push_back(*e);
      // For an initializer in struct Point this gives Point.init, and the id below becomes
      // path::Point.init. No key set filters this pass, so every overload gets a record, all under
      // that one id.
      const std::string name = type_name_of(e) + ".init";
      const std::string id = path + "::" + name;
      out.functions.push_back(make_record(name, path, id, def, "swift", std::move(tags), code_of(def, 50)));
      collect_calls(*q.q[kSimpleCalls], def, q.simple_call, source, id, out.calls);
    }
    return true;
  });

  ts::for_each_match(*q.q[kDeinits], root, [&](const ts::Match& match) {
    for (const auto& [index, def] : match.captures) {
      if (index != q.deinit_def) continue;
      std::vector<std::string> tags{"destructor"};
      const auto e = enclosing_type(def, source);
      if (e) tags.push_back(*e);
      // Named like initializers, for example Cache.deinit.
      const std::string name = type_name_of(e) + ".deinit";
      out.functions.push_back(make_record(name, path, path + "::" + name, def, "swift", std::move(tags),
                                          code_of(def, 20)));
    }
    return true;
  });

  // Shared with the protocol pass, so it has to outlive both. Keys begin with the kind, which lets
  // a class and an extension of the same name each have a record.
  std::unordered_set<std::string> type_keys;
  ts::for_each_match(*q.q[kTypes], root, [&](const ts::Match& match) {
    auto name_node = match.get(q.class_name);
    auto body = match.get(q.class_body);
    auto def = match.get(q.class_def);
    if (!name_node || !body || !def) return true;
    const std::string name(ts::text(*name_node, source));
    if (name.empty()) return true;
    const std::string kind(type_kind(*def, source));
    // Only the first declaration of a kind and name is recorded; a second extension of the same
    // type in this source is dropped.
    if (!type_keys.insert(kind + ":" + name).second) return true;
    std::vector<std::string> tags{kind};
    collect_modifier_tags(*def, source, tags);
    collect_attribute_tags(*def, source, tags);
    collect_conformance_tags(*def, source, tags);
    const auto [methods, properties] = count_members(*body, source);
    // Zero counts leave the tag out, so a missing methods or properties tag stands for none.
    if (methods > 0) tags.push_back("methods:" + std::to_string(methods));
    if (properties > 0) tags.push_back("properties:" + std::to_string(properties));
    if (kind == "enum") {
      if (const auto cases = count_enum_cases(*body, source); cases > 0) tags.push_back("cases:" + std::to_string(cases));
    }
    if (contains(header_of(ts::text(*def, source)), "final ")) tags.emplace_back("final");
    if (is_generic(*def, source)) tags.emplace_back("generic");
    out.functions.push_back(make_record(name, path, path + "::" + name, *def, "swift", std::move(tags),
                                        code_of(*def, 50)));
    return true;
  });

  ts::for_each_match(*q.q[kProtocols], root, [&](const ts::Match& match) {
    auto name_node = match.get(q.proto_name);
    auto body = match.get(q.proto_body);
    auto def = match.get(q.proto_def);
    if (!name_node || !body || !def) return true;
    const std::string name(ts::text(*name_node, source));
    // The empty name is tested first, so it is not put into the set. The protocol prefix keeps the
    // key apart from those of the type pass.
    if (name.empty() || !type_keys.insert("protocol:" + name).second) return true;
    std::vector<std::string> tags{"protocol"};
    collect_modifier_tags(*def, source, tags);
    collect_attribute_tags(*def, source, tags);
    collect_conformance_tags(*def, source, tags);
    const auto [methods, properties] = count_members(*body, source);
    if (methods > 0) tags.push_back("methods:" + std::to_string(methods));
    if (properties > 0) tags.push_back("properties:" + std::to_string(properties));
    out.functions.push_back(make_record(name, path, path + "::" + name, *def, "swift", std::move(tags),
                                        code_of(*def, 30)));
    return true;
  });

  // Aliases are not checked against type_keys, so repeated names each give a record.
  ts::for_each_match(*q.q[kAliases], root, [&](const ts::Match& match) {
    auto name_node = match.get(q.alias_name);
    auto def = match.get(q.alias_def);
    if (!name_node || !def) return true;
    const std::string name(ts::text(*name_node, source));
    if (name.empty()) return true;
    std::vector<std::string> tags{"typealias"};
    collect_modifier_tags(*def, source, tags);
    out.functions.push_back(make_record(name, path, path + "::" + name, *def, "swift", std::move(tags),
                                        code_of(*def, 10)));
    return true;
  });
  return out;
}

}  // namespace kestrune::ingest::languages::swift
