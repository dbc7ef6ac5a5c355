// The stored-row form: row names and renames, fields left out of rows, NONE for absent optionals,
// the stored value forms, strict and lenient reading, and the round trip.

#include "records/rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/fixtures.h"

namespace kestrune::records::testing {
namespace {

using nlohmann::json;

// Turns two small structs into database rows and back, and compares names, column values and error
// strings. Each struct's describe overload decides what its columns are called and how they are
// stored; to_row, from_row, from_row_leniently and row_names follow that declaration. Strict
// reading gives a value or an error naming the column, while lenient reading gives a value for
// every row tried here. The two outcome helpers flatten both results to text, in which a struct
// appears under its JSON keys, not its column names.
struct Stored {
  std::string session_id;
  std::uint32_t input_tokens = 0;
  std::optional<std::string> note;
  double cost = 0;
  // Left out of rows, so it reads back as 0 unless the row happens to carry a `ticks` column.
  std::int64_t ticks = 0;
  bool hidden = false;
  std::vector<std::string> tags;
  // An absent column gives "none", while a stored empty string stays empty.
  std::string label = "none";
  bool operator==(const Stored&) const = default;
};
// An explicit row() name wins over the snake-case rule: `inputTokens` becomes tokens_in, while
// `sessionId` becomes session_id by the rule. not_stored() removes a field from writing and from
// row_names, but reading still accepts its column. The row rules leave the JSON text form alone.
inline auto describe(For<Stored> r) {
  return r
      .record("Stored", r.required("sessionId", &Stored::session_id),
              r.required("inputTokens", &Stored::input_tokens).row("tokens_in"), r.optional("note", &Stored::note),
              r.required("cost", &Stored::cost), r.required("ticks", &Stored::ticks).not_stored(),
              r.required("hidden", &Stored::hidden).stored_as_integer(),
              r.defaulted("tags", &Stored::tags).stored_as_json_text(), r.defaulted("label", &Stored::label))
      .stored_in_snake_case();
}

// Row names are the keys as declared when the record gives no rule.
struct Plain {
  std::uint32_t a = 0;
  std::optional<std::uint32_t> bB;  // NOLINT: the key's own spelling
  bool operator==(const Plain&) const = default;
};
// Refusing unknown keys covers columns too when a row is read strictly.
inline auto describe(For<Plain> r) {
  return r.record("Plain", r.required("a", &Plain::a), r.optional("bB", &Plain::bB)).reject_unknown_keys();
}

// When the row itself is not an object there is no column to name, so the string starts with a
// bare ": ".
template <class T>
std::string strict_outcome(const json& row) {
  auto read = from_row<T>(row);
  if (!read) return read.error().column + ": " + read.error().message;
  return "ok " + to_text(*read);
}

// There is no error branch because lenient reading returns the value directly. The same "ok "
// prefix lets one expected string serve both helpers.
template <class T>
std::string lenient_outcome(const json& row) {
  return "ok " + to_text(from_row_leniently<T>(row));
}

TEST(RowForm, NamesFollowTheDeclaration) {
  EXPECT_EQ(row_names<Stored>(),
            (std::vector<std::string>{"session_id", "tokens_in", "note", "cost", "hidden", "tags", "label"}));
  EXPECT_EQ(row_names<Plain>(), (std::vector<std::string>{"a", "bB"}));
  // Compares addresses, not contents: repeated calls must return a reference to the same list.
  EXPECT_EQ(&row_names<Stored>(), &row_names<Stored>()) << "built once";
}

TEST(RowForm, Encoding) {
  // Members are set in declaration order, so the 9 is `ticks` and must not show up in the row.
  Stored full{"s", 7, "n", 0.5, 9, true, {"x", "y"}, "l"};
  Stored none{"s", 0, std::nullopt, std::numeric_limits<double>::infinity(), 0, false, {}, "none"};
  const std::pair<Stored, std::string> cases[] = {
      {full, R"({"cost":0.5,"hidden":1,"label":"l","note":"n","session_id":"s","tags":"[\"x\",\"y\"]","tokens_in":7})"},
      // No "note": the store gives a none optional no value (NONE), never null.
      {none, R"({"cost":Infinity,"hidden":0,"label":"none","session_id":"s","tags":"[]","tokens_in":0})"},
  };
  // JSON text has no infinity and dump() would print null for it, so the row is spelled out by
  // hand to show that the float itself is kept. items() walks keys in sorted order, hence the
  // alphabetical expected strings.
  for (const auto& [value, expected] : cases) {
    const json row = to_row(value);
    std::string text;
    for (const auto& [name, member] : row.items()) {
      text += (text.empty() ? "{\"" : ",\"") + name + "\":";
      text += member.is_number_float() && std::isinf(member.get<double>()) ? "Infinity" : member.dump();
    }
    EXPECT_EQ(text + "}", expected);
  }
  const json row = to_row(full);
  // The text above cannot tell a signed 7 from an unsigned one, so the number kinds are checked on
  // the row itself.
  EXPECT_TRUE(row["tokens_in"].is_number_unsigned());
  EXPECT_TRUE(row["hidden"].is_number_integer());
  EXPECT_EQ(to_row(Plain{1, 2}), json({{"a", 1}, {"bB", 2}}));
}

TEST(RowForm, StrictAndLenientReading) {
  const std::string defaults = R"({"sessionId":"","inputTokens":0,"note":null,"cost":0.0,"ticks":0,"hidden":false,)"
                               R"("tags":[],"label":"none"})";
  struct Case {
    json row;
    std::string strict;
    std::string lenient;  // empty: as strict
  };
  // Strict errors follow declaration order: with session_id, tokens_in, cost and label all wrong,
  // session_id is reported. Lenient reading keeps the low 32 bits of a too large count, so
  // 4294967297, which is 2^32 + 1, gives 1, whereas -1 gives 0. For `tags`, one bad element drops
  // the whole list, even in strict reading.
  const Case cases[] = {
      {{{"session_id", "s"}, {"tokens_in", 7}, {"note", "n"}, {"cost", 1}, {"hidden", 1}, {"tags", R"(["x"])"},
        {"label", "l"}, {"id", "usage:1"}},
       R"(ok {"sessionId":"s","inputTokens":7,"note":"n","cost":1.0,"ticks":0,"hidden":true,"tags":["x"],"label":"l"})",
       ""},
      // Absent optional and defaulted columns; a column the query computed fills a field not stored.
      {{{"session_id", "s"}, {"tokens_in", 1}, {"cost", 0}, {"hidden", false}, {"ticks", -3}, {"note", nullptr}},
       R"(ok {"sessionId":"s","inputTokens":1,"note":null,"cost":0.0,"ticks":-3,"hidden":false,"tags":[],"label":"none"})",
       ""},
      // Stored forms: any integer is true; a text that is not the value's JSON gives the default.
      {{{"session_id", "s"}, {"tokens_in", 1}, {"cost", 0}, {"hidden", -2}, {"tags", "[1"}},
       R"(ok {"sessionId":"s","inputTokens":1,"note":null,"cost":0.0,"ticks":0,"hidden":true,"tags":[],"label":"none"})",
       ""},
      {{{"session_id", "s"}, {"tokens_in", 1}, {"cost", 0}, {"hidden", false}, {"tags", R"(["a",2])"}},
       R"(ok {"sessionId":"s","inputTokens":1,"note":null,"cost":0.0,"ticks":0,"hidden":false,"tags":[],"label":"none"})",
       ""},
      {{{"session_id", "s"}, {"tokens_in", 1}, {"cost", 0}, {"hidden", nullptr}},
       "hidden: invalid type: null, expected a boolean",
       R"(ok {"sessionId":"s","inputTokens":1,"note":null,"cost":0.0,"ticks":0,"hidden":false,"tags":[],"label":"none"})"},
      {{{"session_id", "s"}, {"tokens_in", 4294967297ull}, {"cost", 0}, {"hidden", 0}},
       "tokens_in: invalid value: integer `4294967297`, expected u32",
       R"(ok {"sessionId":"s","inputTokens":1,"note":null,"cost":0.0,"ticks":0,"hidden":false,"tags":[],"label":"none"})"},
      {{{"session_id", 5}, {"tokens_in", -1}, {"cost", "x"}, {"hidden", 0}, {"label", 2.5}},
       "session_id: invalid type: integer `5`, expected a string", "ok " + defaults},
      {{{"tokens_in", 1}, {"cost", 0}, {"hidden", 0}}, "session_id: missing field `session_id`",
       R"(ok {"sessionId":"","inputTokens":1,"note":null,"cost":0.0,"ticks":0,"hidden":false,"tags":[],"label":"none"})"},
      {json::array({"s", 1}), ": invalid type: sequence, expected struct Stored", "ok " + defaults},
      {json(), ": invalid type: null, expected struct Stored", "ok " + defaults},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strict_outcome<Stored>(c.row), c.strict) << c.row.dump();
    // An empty `lenient` means the strict string is expected again, so it fits only rows that
    // strict reading accepts.
    EXPECT_EQ(lenient_outcome<Stored>(c.row), c.lenient.empty() ? c.strict : c.lenient) << c.row.dump();
  }
}

TEST(RowForm, UnknownColumnsAreRefusedWhereDeclared) {
  EXPECT_EQ(strict_outcome<Plain>({{"a", 1}}), R"(ok {"a":1,"bB":null})");
  EXPECT_EQ(strict_outcome<Plain>({{"a", 1}, {"c", 2}}), "c: unknown field `c`, expected `a` or `bB`");
  EXPECT_EQ(lenient_outcome<Plain>({{"a", 1}, {"c", 2}}), R"(ok {"a":1,"bB":null})");
}

TEST(RowForm, RoundTrip) {
  // Each sample keeps `ticks` at 0, since any other value would be lost in the row and the
  // comparison would fail. The samples also keep an empty note apart from an absent one, and reach
  // 4294967295, the largest u32.
  for (const Stored& value : {Stored{}, Stored{"a'b", 4294967295u, "", -0.25, 0, true, {"", "\""}, ""},
                              Stored{"s", 1, std::nullopt, 1e300, 0, false, {"t"}, "none"}}) {
    const auto back = from_row<Stored>(to_row(value));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, value);
  }
}

}  // namespace
}  // namespace kestrune::records::testing
