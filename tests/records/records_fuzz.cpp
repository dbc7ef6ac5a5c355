// Arbitrary bytes into the decoders, both paths, and every decoded value through the writer and
// back: a decode yields a value or one error, and what the writer writes reads back to the same
// text.
//
// An input's first line names the declared type whose decoder gets the rest ("DbConfig\n{...}");
// a line that names none picks one by its hash, so every input reaches some program decoder. The
// build writes a seed for every declared type (kestrune_write_declared_seeds), so each decoder
// starts from its own values. The whole input also goes to a few representative records of the
// records layer's own tests. By hand, for longer:
//   build/test/tests/records/kestrune_records_fuzz -max_total_time=600 -rss_limit_mb=2048
//       corpus tests/records/fuzz_seeds build/test/tests/records/declared_seeds   (one line)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

#include "records/declared/declared_types.h"
#include "records/declared/erased_value.h"
#include "records/fixtures.h"

namespace kestrune::records::testing {
namespace {

// A float that became infinite is written null, which a float field cannot read back; that is
// the one way a written value may fail to read.
bool is_non_finite_float(const std::string& error) {
  return error.starts_with("invalid type: null, expected f32") || error.starts_with("invalid type: null, expected f64");
}

template <class T>
void check_round_trip(const T& value) {
  const std::string compact = to_text(value);
  for (const auto& text : {compact, to_pretty_text(value)}) {
    auto back = from_text<T>(text);
    if (!back && is_non_finite_float(back.error())) return;
    if (!back || to_text(*back) != compact) std::abort();
  }
}

template <class T>
void exercise(std::string_view input, const nlohmann::json* parsed) {
  if (auto decoded = from_text<T>(input)) check_round_trip(*decoded);
  if (parsed) {
    if (auto decoded = from_json<T>(*parsed)) check_round_trip(*decoded);
  }
}

// The same for a type known by its ops: a failed decode gives one error text.
void check_erased_round_trip(const TypeOps& ops, const ErasedValue& value) {
  const std::string compact = value.text();
  for (const auto& text : {compact, value.pretty_text()}) {
    auto back = reread(ops, text);
    if (!back && is_non_finite_float(back.error())) return;
    if (!back || *back != compact) std::abort();
  }
}

void exercise_erased(const TypeOps& ops, std::string_view input, const nlohmann::json* parsed) {
  {
    ErasedValue value(ops);
    if (auto error = value.read_text(input)) {
      if (error->empty()) std::abort();
    } else {
      check_erased_round_trip(ops, value);
    }
  }
  if (parsed) {
    ErasedValue value(ops);
    if (auto error = value.read_json(*parsed)) {
      if (error->empty()) std::abort();
    } else {
      check_erased_round_trip(ops, value);
    }
  }
}

// The declared types that can be decoded into, by name.
struct Decoders {
  std::map<std::string_view, const TypeOps*> by_name;
  std::vector<const TypeOps*> all;

  Decoders() {
    for (const auto& type : declared_types()) {
      if (!type.ops->make) continue;
      by_name.emplace(type.name, type.ops);
      all.push_back(type.ops);
    }
  }
  const TypeOps& pick(std::string_view line) const {
    if (auto found = by_name.find(line); found != by_name.end()) return *found->second;
    return *all[std::hash<std::string_view>{}(line) % all.size()];
  }
};

const Decoders& decoders() {
  static const Decoders built;
  return built;
}

nlohmann::json parse(std::string_view text, bool& ok) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  ok = !parsed.is_discarded();
  return parsed;
}

}  // namespace
}  // namespace kestrune::records::testing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrune::records::testing::decoders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune::records::testing;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool whole_ok = false;
  const auto whole = parse(input, whole_ok);
  const nlohmann::json* value = whole_ok ? &whole : nullptr;
  exercise<nlohmann::json>(input, value);
  exercise<Presence5>(input, value);
  exercise<Defaults>(input, value);
  exercise<std::vector<Phase>>(input, value);
  exercise<std::map<std::string, Backend>>(input, value);
  exercise<std::vector<Message>>(input, value);
  exercise<std::vector<Shape>>(input, value);
  exercise<std::optional<std::array<float, 2>>>(input, value);

  const auto line_end = input.find('\n');
  const std::string_view line = input.substr(0, line_end);
  const std::string_view body = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
  bool body_ok = false;
  const auto parsed_body = parse(body, body_ok);
  exercise_erased(decoders().pick(line), body, body_ok ? &parsed_body : nullptr);
  return 0;
}
