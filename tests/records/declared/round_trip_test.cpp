// Every declared record and enum, with values made from its declaration alone: what is decoded
// is written, read again and written to the same bytes, on every road in, and its array form
// decodes to the same record.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "records/declared/declared_types.h"
#include "records/declared/erased_value.h"
#include "records/declared/value_maker.h"

namespace kestrune::records::testing {
namespace {

// Each round of each type that can be made, with its object-form input.
template <class Check>
void for_each_round(Check check) {
  for (const auto& type : declared_types()) {
    if (!type.ops->make) continue;  // no default value: nothing decodes into it
    for (std::size_t round = 0; round < rounds_for(*type.ops); ++round) {
      SCOPED_TRACE(std::string(type.name) + ", round " + std::to_string(round));
      check(type, round, make_value(*type.ops, RecordForm::object, round).dump());
    }
  }
}

TEST(DeclaredTypes, WrittenValuesReadBackToTheSameBytes) {
  for_each_round([](const DeclaredType& type, std::size_t, const std::string& input) {
    auto written = reread(*type.ops, input);
    ASSERT_TRUE(written) << written.error() << "\n" << input;
    EXPECT_EQ(reread(*type.ops, *written), written);
    EXPECT_EQ(reread_value(*type.ops, nlohmann::json::parse(*written)), written);
    ErasedValue value(*type.ops);
    ASSERT_FALSE(value.read_text(*written));
    EXPECT_EQ(reread(*type.ops, value.pretty_text()), written);
  });
}

TEST(DeclaredTypes, TheArrayFormDecodesToTheSameRecord) {
  for_each_round([](const DeclaredType& type, std::size_t round, const std::string& input) {
    const std::string array_form = make_value(*type.ops, RecordForm::array, round).dump();
    auto from_object = reread(*type.ops, input);
    ASSERT_TRUE(from_object) << from_object.error() << "\n" << input;
    EXPECT_EQ(reread(*type.ops, array_form), from_object) << array_form;
    EXPECT_EQ(reread_value(*type.ops, nlohmann::json::parse(array_form)), from_object) << array_form;
  });
}

// A record given only what a reader needs decodes too, and what is written of it reads back to
// the same bytes: an untagged enum whose variants take the same keys must not write one variant
// in a form that then reads as another.
TEST(DeclaredTypes, TheFewestFieldsDecodeAndWhatIsWrittenReadsBackTheSame) {
  for_each_round([](const DeclaredType& type, std::size_t round, const std::string&) {
    for (auto form : {RecordForm::object_fewest, RecordForm::array_fewest}) {
      const std::string input = make_value(*type.ops, form, round).dump();
      auto written = reread(*type.ops, input);
      ASSERT_TRUE(written) << written.error() << "\n" << input;
      const auto again = reread(*type.ops, *written);
      EXPECT_EQ(again ? *again : "not read: " + again.error(), *written) << input;
    }
  });
}

// The fewest elements each record's array form takes, one "Name count" line per record in the
// order of declared_types(), written down from each record's description rather than computed
// from the declarations under test: a field declared without its default (or with one it should
// not have) changes a count here.
std::vector<std::pair<std::string, std::size_t>> written_array_lengths() {
  std::ifstream in(std::filesystem::path(KESTRUNE_SOURCE_DIR) / "tests/records/declared/array_lengths.txt");
  std::vector<std::pair<std::string, std::size_t>> lengths;
  std::string name;
  std::size_t count = 0;
  while (in >> name >> count) lengths.emplace_back(name, count);
  return lengths;
}

// A record's array form may stop after its last field without a default, never before it: one
// element fewer fails, counting the elements given and naming the record's array form, on both
// roads in.
TEST(DeclaredTypes, TheArrayFormStopsNoEarlierThanItsLastFieldWithoutADefault) {
  const auto written = written_array_lengths();
  ASSERT_FALSE(written.empty());
  std::size_t next = 0;
  for (const auto& type : declared_types()) {
    if (!type.record || !type.ops->make) continue;
    SCOPED_TRACE(std::string(type.name));
    ASSERT_LT(next, written.size()) << type.name << " is missing from array_lengths.txt";
    const auto& [name, length] = written[next++];
    ASSERT_EQ(name, type.name) << "array_lengths.txt is out of order or misses a record";
    EXPECT_EQ(make_value(*type.ops, RecordForm::array_fewest, 0).size(), length);
    auto whole = make_value(*type.ops, RecordForm::array, 0);
    ASSERT_GE(whole.size(), length);
    whole.erase(whole.begin() + static_cast<std::ptrdiff_t>(length), whole.end());
    const std::string shortest = whole.dump();
    auto read = reread(*type.ops, shortest);
    EXPECT_TRUE(read) << shortest << ": " << (read ? "" : read.error());
    if (length == 0) continue;
    whole.erase(whole.size() - 1);
    const std::string text = whole.dump();
    const std::size_t fields = type.record->fields.size();
    const std::string error = "invalid length " + std::to_string(whole.size()) + ", expected " +
                              type.record->expectation + " with " + std::to_string(fields) +
                              (fields == 1 ? " element" : " elements");
    auto from_text = reread(*type.ops, text);
    EXPECT_EQ(from_text ? "read: " + *from_text : from_text.error(),
              error + " at line 1 column " + std::to_string(text.size()));
    auto from_value = reread_value(*type.ops, nlohmann::json::parse(text));
    EXPECT_EQ(from_value ? "read: " + *from_value : from_value.error(), error);
  }
  EXPECT_EQ(next, written.size()) << "array_lengths.txt names records that are not declared";
}

// The names that the program's sources declare, each with the first file that declares it.
std::map<std::string, std::string> declared_in_sources() {
  std::map<std::string, std::string> names;
  const std::filesystem::path root = KESTRUNE_SOURCE_DIR;
  for (const char* folder : {"src", "libs"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      // The records layer's own comments show declarations by way of example.
      if (entry.path().parent_path() == root / "src" / "records") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find("For<") == std::string::npos) continue;
      for (const std::string_view builder :
           {".record(", ".named(", ".internally_tagged(", ".adjacently_tagged(", ".untagged("}) {
        for (auto at = text.find(builder); at != std::string::npos; at = text.find(builder, at + 1)) {
          auto start = text.find_first_not_of(" \n", at + builder.size());
          if (start == std::string::npos || text[start] != '"') continue;
          const auto end = text.find('"', start + 1);
          names.emplace(text.substr(start + 1, end - start - 1),
                        std::filesystem::relative(entry.path(), root).string());
        }
      }
    }
  }
  return names;
}

// A declaration that no command holds and that outside_commands.h does not list would be missed
// by the tests above and by the fuzzer.
TEST(DeclaredTypes, EveryDeclarationInTheSourcesIsReached) {
  // Declared only to lend their fields to other records (r.required_from), never read alone.
  std::set<std::string_view> reached = {"AuthArgs"};
  for (const auto& type : declared_types()) reached.insert(type.name);
  const auto declared = declared_in_sources();
  ASSERT_FALSE(declared.empty());
  for (const auto& [name, file] : declared)
    EXPECT_TRUE(reached.contains(name)) << name << " (" << file
                                        << ") is held by no command and missing from outside_commands.h";
}

}  // namespace
}  // namespace kestrune::records::testing
