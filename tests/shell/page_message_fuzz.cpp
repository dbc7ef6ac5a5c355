// Arbitrary text as a message from the page: the reader gives the call it can make out and, for a
// text it refuses, the fault. What it accepts agrees with a JSON parser on the id and command,
// and its payload can be written out as JSON and read back to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/page_message.h"

using namespace kestrune::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PageMessage message = read_page_message(text);
  if (message.fault_key && !message.fault) std::abort();
  if (message.fault) return 0;
  std::string written;
  try {
    written = message.payload.dump();
  } catch (const nlohmann::json::exception&) {
    std::abort();
  }
  if (nlohmann::json::parse(written, nullptr, false) != message.payload) std::abort();

  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return 0;
  const auto id = parsed.find("id");
  const bool has_id = id != parsed.end() && id->is_number_unsigned();
  if (has_id != message.id.has_value() || (has_id && id->get<std::uint64_t>() != *message.id)) std::abort();
  const auto command = parsed.find("cmd");
  const bool has_command = command != parsed.end() && command->is_string();
  if (has_command != message.command.has_value() || (has_command && command->get<std::string>() != *message.command)) {
    std::abort();
  }
  return 0;
}
