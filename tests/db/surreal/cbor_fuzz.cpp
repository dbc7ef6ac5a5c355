// Arbitrary bytes into the CBOR decoder: it gives a value or an error, and whatever it reads the
// encoder writes back in a form it reads again, to the same bytes once more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "db/surreal/cbor.h"

using namespace kestrune::db::surreal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = cbor::decode(std::span<const std::uint8_t>(data, size));
  if (!decoded) return 0;
  const auto written = cbor::encode(*decoded);
  auto again = cbor::decode(written);
  if (!again) std::abort();
  if (cbor::encode(*again) != written) std::abort();
  return 0;
}
