// Arbitrary bytes into the decoders of a few representative records, both paths, and every
// decoded value through the writer and back: a decode yields a value or one error, and what the
// writer writes reads back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

}  // namespace
}  // namespace kestrune::records::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune::records::testing;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = nlohmann::json::parse(input, nullptr, false);
  const nlohmann::json* value = parsed.is_discarded() ? nullptr : &parsed;
  exercise<nlohmann::json>(input, value);
  exercise<Presence5>(input, value);
  exercise<Defaults>(input, value);
  exercise<std::vector<Phase>>(input, value);
  exercise<std::map<std::string, Backend>>(input, value);
  exercise<std::vector<Message>>(input, value);
  exercise<std::vector<Shape>>(input, value);
  exercise<std::optional<std::array<float, 2>>>(input, value);
  return 0;
}
