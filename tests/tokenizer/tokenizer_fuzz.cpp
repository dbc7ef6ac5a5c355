// Arbitrary bytes as a tokenizer definition: the loader gives a tokenizer or an error, never an
// exception or a crash, and a tokenizer it gives encodes text (here the input's own first bytes).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tokenizer/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto tokenizer = kestrune::tokenizer::Tokenizer::from_json_text(input);
  if (tokenizer) (void)tokenizer->encode(input.substr(0, 256));
  return 0;
}
