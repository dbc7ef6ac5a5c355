#include "app/command_types/typescript_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "records/records.h"

namespace kestrune::app::command_types {
namespace {

namespace r = records;

// ---- declarations for the cases ----

struct Counters {
  std::uint32_t cached = 0;
};
inline auto describe(r::For<Counters> c) { return c.record("Counters", c.defaulted("cachedTokens", &Counters::cached)); }
struct Values {
  bool flag = false;
  std::uint8_t small = 0;
  std::int64_t big = 0;
  r::usize size = 0;
  float ratio = 0;
  double price = 0;
  std::string text;
  std::filesystem::path folder;
  nlohmann::json extra;
  std::optional<std::string> note;
  std::optional<std::uint32_t> limit;
  std::vector<std::string> tags = {"a"};
  std::optional<double> temperature;
  std::vector<std::optional<std::int32_t>> gaps;
  std::array<std::uint8_t, 3> color{};
  std::map<std::string, std::vector<double>> series;
  std::unordered_map<std::string, std::optional<bool>> switches;
  std::optional<nlohmann::json> raw;
  Counters counters;
};
inline auto describe(r::For<Values> v) {
  using V = Values;
  return v.record("Values", v.required("flag", &V::flag), v.required("small", &V::small), v.required("big", &V::big),
                  v.required("size", &V::size), v.required("ratio", &V::ratio), v.required("price", &V::price),
                  v.required("text", &V::text), v.required("folder", &V::folder), v.required("extra", &V::extra),
                  v.required("note", &V::note), v.optional("limit", &V::limit), v.defaulted("tags", &V::tags),
                  v.omitted("temperature", &V::temperature), v.required("gaps", &V::gaps),
                  v.required("color", &V::color), v.required("series", &V::series),
                  v.required("switches", &V::switches), v.optional("raw", &V::raw),
                  v.defaulted_from(&V::counters, "cachedTokens"),
                  v.defaulted("odd-key", &V::flag));
}

constexpr std::string_view kValuesRead =
    "export interface Values {\n"
    "  flag: boolean;\n"
    "  small: number;\n"
    "  big: number;\n"
    "  size: number;\n"
    "  ratio: number;\n"
    "  price: number;\n"
    "  text: string;\n"
    "  folder: string;\n"
    "  extra: JsonValue;\n"
    "  note: string | null;\n"
    "  limit?: number | null;\n"
    "  tags?: string[];\n"
    "  temperature?: number | null;\n"
    "  gaps: (number | null)[];\n"
    "  color: [number, number, number];\n"
    "  series: Record<string, number[]>;\n"
    "  switches: Record<string, boolean | null>;\n"
    "  raw?: JsonValue;\n"
    "  cachedTokens?: number;\n"
    "  'odd-key'?: boolean;\n"
    "}\n";

constexpr std::string_view kValuesWritten =
    "export interface Values {\n"
    "  flag: boolean;\n"
    "  small: number;\n"
    "  big: number;\n"
    "  size: number;\n"
    "  ratio: number;\n"
    "  price: number;\n"
    "  text: string;\n"
    "  folder: string;\n"
    "  extra: JsonValue;\n"
    "  note: string | null;\n"
    "  limit: number | null;\n"
    "  tags: string[];\n"
    "  temperature?: number;\n"
    "  gaps: (number | null)[];\n"
    "  color: [number, number, number];\n"
    "  series: Record<string, number[]>;\n"
    "  switches: Record<string, boolean | null>;\n"
    "  raw: JsonValue;\n"
    "  cachedTokens: number;\n"
    "  'odd-key': boolean;\n"
    "}\n";

struct Leaf {
  std::string id;
};
inline auto describe(r::For<Leaf> v) { return v.record("Leaf", v.defaulted("id", &Leaf::id)); }

// Holds Leaf three ways; Leaf comes first in the file, by name.
struct Tree {
  std::vector<Leaf> leaves;
  std::map<std::string, Leaf> by_id;
  std::optional<Leaf> top;
};
inline auto describe(r::For<Tree> v) {
  return v.record("Tree", v.required("leaves", &Tree::leaves), v.required("byId", &Tree::by_id),
                  v.omitted("top", &Tree::top));
}

struct Nothing {};
inline auto describe(r::For<Nothing> v) { return v.record("Nothing"); }

enum class Difficulty { easy, medium, hard };
inline auto describe(r::For<Difficulty> e) {
  return e.named("Difficulty", {{Difficulty::easy, "easy"}, {Difficulty::medium, "medium"}, {Difficulty::hard, "it's hard"}});
}

struct Retry {};
struct Fallback {
  std::string model;
  std::optional<std::uint32_t> tries;
};
struct Payload {
  std::string url;
};
inline auto describe(r::For<Payload> v) { return v.record("Payload", v.required("url", &Payload::url)); }

struct Named : std::variant<Retry, Fallback, Payload, std::vector<std::string>> {
  using variant::variant;
};
inline auto describe(r::For<Named> e) {
  return e.named("Named", e.unit<Retry>("retry"),
                 e.fields<Fallback>("Fallback", "fallback", e.required("model", &Fallback::model),
                                    e.optional("tries", &Fallback::tries)),
                 e.value<Payload>("payload"), e.value<std::vector<std::string>>("list"));
}

struct Internal : std::variant<Retry, Fallback, Payload, std::vector<std::string>> {
  using variant::variant;
};
inline auto describe(r::For<Internal> e) {
  return e.internally_tagged("Internal", "kind", e.unit<Retry>("retry"),
                             e.fields<Fallback>("Fallback", "fallback", e.required("model", &Fallback::model),
                                                e.optional("tries", &Fallback::tries)),
                             e.value<Payload>("payload"), e.value<std::vector<std::string>>("list"));
}

struct Adjacent : std::variant<Retry, Fallback, Payload> {
  using variant::variant;
};
inline auto describe(r::For<Adjacent> e) {
  return e.adjacently_tagged("Adjacent", "t", "c", e.unit<Retry>("retry"),
                             e.fields<Fallback>("Fallback", "fallback", e.required("model", &Fallback::model),
                                                e.optional("tries", &Fallback::tries)),
                             e.value<Payload>("payload"));
}

struct Short : std::variant<Retry, Payload> {
  using variant::variant;
};
inline auto describe(r::For<Short> e) {
  return e.adjacently_tagged("Short", "type", "data", e.unit<Retry>("retry"), e.value<Payload>("payload"));
}

// Two declarations named alike: the same text is one type, a different one is an error.
namespace first {
struct Id {
  std::string id;
};
inline auto describe(r::For<Id> v) { return v.record("Id", v.required("id", &Id::id)); }
}  // namespace first
namespace same {
struct Id {
  std::string id;
};
inline auto describe(r::For<Id> v) { return v.record("Id", v.required("id", &Id::id)); }
}  // namespace same
namespace other {
struct Id {
  std::uint64_t id = 0;
};
inline auto describe(r::For<Id> v) { return v.record("Id", v.required("id", &Id::id)); }
}  // namespace other
namespace paged {
struct Id {
  std::uint64_t id = 0;
};
inline auto describe(r::For<Id> v) { return v.record("Id", v.required("id", &Id::id)).named_on_page("PagedId"); }
struct Holder {
  Id held;
};
inline auto describe(r::For<Holder> v) { return v.record("Holder", v.required("held", &Holder::held)); }
}  // namespace paged

struct BadName {};
inline auto describe(r::For<BadName> v) { return v.record("Bad::Name"); }

// A hand-written codec that does not describe its shape.
struct Opaque {};
}  // namespace
}  // namespace kestrune::app::command_types

template <>
struct kestrune::records::Codec<kestrune::app::command_types::Opaque> {
  static bool decode(detail::Source&, kestrune::app::command_types::Opaque&) { return true; }
  static void encode(detail::Writer& w, const kestrune::app::command_types::Opaque&) { detail::write_null(w); }
};

namespace kestrune::app::command_types {
namespace {

// ---- a command table built from types ----

template <class T>
constexpr auto types_of() -> const records::TypeOps* (*)() {
  if constexpr (std::is_void_v<T>) return nullptr;
  else return &records::ops_of<T>;
}
template <class Args, class Answer>
constexpr shell::Command kCommand{nullptr, {types_of<Args>(), types_of<Answer>()}};

template <class Args, class Answer>
shell::CommandEntry entry(std::string_view name) {
  return {name, shell::Kind::Sync, &kCommand<Args, Answer>};
}

// The declarations between the file's own preamble and the command map.
std::string declarations_of(const std::vector<shell::CommandEntry>& commands) {
  auto text = typescript_declarations(commands);
  if (!text) return "error: " + text.error();
  const std::string preamble_end = "export type NoArgs = Record<string, never>;\n";
  const auto from = text->find(preamble_end);
  const auto to = text->find("// Every command by name");
  if (from == std::string::npos || to == std::string::npos) return "malformed: " + *text;
  std::string between = text->substr(from + preamble_end.size(), to - from - preamble_end.size());
  // Each declaration, and the map, follows a blank line.
  if (between.starts_with('\n')) between.erase(0, 1);
  if (between.ends_with('\n')) between.pop_back();
  return between;
}

struct Case {
  std::string what;
  std::vector<shell::CommandEntry> commands;
  std::string expected;
};

TEST(TypeScriptWriter, WritesEachShape) {
  const std::string leaf_read = "export interface Leaf {\n  id?: string;\n}\n";
  const std::string leaf_written = "export interface Leaf {\n  id: string;\n}\n";
  const std::string tree_read = "export interface Tree {\n  leaves: Leaf[];\n  byId: Record<string, Leaf>;\n"
                                "  top?: Leaf | null;\n}\n";
  const std::string tree_written = "export interface Tree {\n  leaves: Leaf[];\n  byId: Record<string, Leaf>;\n"
                                   "  top?: Leaf;\n}\n";
  const std::string payload = "export interface Payload {\n  url: string;\n}\n";
  const std::vector<Case> cases = {
      {"a record only sent: keys with defaults may be left out",
       {entry<Values, void>("send")},
       std::string(kValuesRead)},
      {"a record answered: keys are there unless left out when absent",
       {entry<void, Values>("get")},
       std::string(kValuesWritten)},
      {"a record both sent and answered is declared as written",
       {entry<Values, void>("put"), entry<void, Values>("get")},
       std::string(kValuesWritten)},
      {"nested records are declared once each, in name order",
       {entry<Tree, void>("send")},
       leaf_read + "\n" + tree_read},
      {"a record nested in an answer is written even where it is also sent",
       {entry<Tree, void>("send"), entry<void, std::vector<Leaf>>("list")},
       leaf_written + "\n" + tree_read},
      {"an answered list of records",
       {entry<void, std::vector<Tree>>("all")},
       leaf_written + "\n" + tree_written},
      {"a record without fields", {entry<Nothing, void>("send")}, "export type Nothing = Record<string, never>;\n"},
      {"an enum class is its names",
       {entry<void, Difficulty>("get")},
       "export type Difficulty = 'easy' | 'medium' | 'it\\'s hard';\n"},
      {"a variant enum by name",
       {entry<void, Named>("get")},
       "export type Named =\n"
       "  | 'retry'\n"
       "  | { fallback: { model: string; tries: number | null } }\n"
       "  | { payload: Payload }\n"
       "  | { list: string[] };\n\n" +
           payload},
      {"an internally tagged enum: record data sits next to the tag",
       {entry<Internal, void>("send")},
       "export type Internal =\n"
       "  | { kind: 'retry' }\n"
       "  | { kind: 'fallback'; model: string; tries?: number | null }\n"
       "  | { kind: 'payload' } & Payload\n"
       "  | { kind: 'list' };\n\n" +
           payload},
      {"an adjacently tagged enum",
       {entry<void, Adjacent>("get")},
       "export type Adjacent =\n"
       "  | { t: 'retry' }\n"
       "  | { t: 'fallback'; c: { model: string; tries: number | null } }\n"
       "  | { t: 'payload'; c: Payload };\n\n" +
           payload},
      {"a short union stays on one line",
       {entry<void, Short>("get")},
       payload + "\nexport type Short = { type: 'retry' } | { type: 'payload'; data: Payload };\n"},
      {"a codec that describes nothing is unknown",
       {entry<void, std::vector<Opaque>>("get"), entry<void, std::optional<Opaque>>("maybe")},
       ""},
      {"two declarations of one name with the same text are one type",
       {entry<first::Id, void>("a"), entry<same::Id, void>("b")},
       "export interface Id {\n  id: string;\n}\n"},
      {"two different declarations of one name fail",
       {entry<first::Id, void>("a"), entry<other::Id, void>("b")},
       "error: different declarations share these names: Id"},
      {"a record that shares its name takes its page name where it is declared and used",
       {entry<first::Id, void>("a"), entry<paged::Holder, void>("b")},
       "export interface Holder {\n  held: PagedId;\n}\n\nexport interface Id {\n  id: string;\n}\n\n"
       "export interface PagedId {\n  id: number;\n}\n"},
      {"a declared name that TypeScript cannot take fails",
       {entry<BadName, void>("a")},
       "error: these declared names cannot name a TypeScript type: Bad::Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(declarations_of(c.commands), c.expected) << c.what;
}

TEST(TypeScriptWriter, MapsEveryCommandByNameToItsArgumentsAndAnswer) {
  const std::vector<shell::CommandEntry> table = {
      entry<Leaf, void>("save_leaf"),
      entry<void, std::vector<Leaf>>("list_leaves"),
      entry<void, void>("ping"),
      entry<void, std::optional<Opaque>>("peek"),
      entry<Tree, std::optional<std::string>>("grow"),
  };
  auto text = typescript_declarations(table);
  ASSERT_TRUE(text) << text.error();
  const std::string map = text->substr(text->find("export interface Commands {"));
  EXPECT_EQ(map,
            "export interface Commands {\n"
            "  grow: { args: Tree; answer: string | null };\n"
            "  list_leaves: { args: NoArgs; answer: Leaf[] };\n"
            "  peek: { args: NoArgs; answer: unknown };\n"
            "  ping: { args: NoArgs; answer: null };\n"
            "  save_leaf: { args: Leaf; answer: null };\n"
            "}\n");
  // The same table in another order writes the same file.
  const std::vector<shell::CommandEntry> reversed(table.rbegin(), table.rend());
  EXPECT_EQ(typescript_declarations(reversed), text);
}

// The events map follows the commands; a payload is declared as the native side writes it, as an
// answer is, also where a command only reads the same record.
TEST(TypeScriptWriter, MapsEveryEventByNameToItsPayload) {
  const std::vector<shell::CommandEntry> table = {entry<Leaf, void>("save_leaf")};
  const shell::EventEntry events[] = {{"tree-grown", &records::ops_of<Tree>},
                                      {"said", &records::ops_of<std::string>},
                                      {"leaf-fell", &records::ops_of<Leaf>},
                                      {"woke", nullptr}};
  auto text = typescript_declarations(table, events);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->substr(text->find("export interface Commands {")),
            "export interface Commands {\n"
            "  save_leaf: { args: Leaf; answer: null };\n"
            "}\n"
            "\n// Every declared event by name: the payload its listeners receive.\n"
            "export interface Events {\n"
            "  'leaf-fell': Leaf;\n"
            "  said: string;\n"
            "  'tree-grown': Tree;\n"
            "  woke: null;\n"
            "}\n");
  EXPECT_NE(text->find("export interface Leaf {\n  id: string;\n}\n"), std::string::npos) << *text;
  // Without events the file ends with the command map.
  auto commands_only = typescript_declarations(table);
  ASSERT_TRUE(commands_only);
  EXPECT_TRUE(commands_only->ends_with("  save_leaf: { args: Leaf; answer: null };\n}\n"));
  EXPECT_NE(commands_only->find("export interface Leaf {\n  id?: string;\n}\n"), std::string::npos);
}

constexpr shell::Command kStreaming{nullptr, {types_of<Leaf>(), nullptr, "onOutput"}};
constexpr shell::Command kChannelOnly{nullptr, {nullptr, nullptr, "onTick"}};

TEST(TypeScriptWriter, AddsAPageChannelToTheArguments) {
  const std::vector<shell::CommandEntry> table = {{"stream", shell::Kind::Async, &kStreaming},
                                                  {"tick", shell::Kind::Async, &kChannelOnly}};
  auto text = typescript_declarations(table);
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("export interface ChannelRef {\n  toJSON(): string;\n}\n"), std::string::npos);
  EXPECT_NE(text->find("  stream: { args: Leaf & { onOutput: ChannelRef }; answer: null };\n"), std::string::npos);
  EXPECT_NE(text->find("  tick: { args: { onTick: ChannelRef }; answer: null };\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::app::command_types
