#pragma once
// Reads one message from a page, {"id": n, "cmd": name, "payload": value}, with the records
// reader. Its strings are copied once, out of the text; a text the reader refuses still gives
// the id and command name read before the fault, so the call can be answered, and the payload
// key whose value holds the fault.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::shell {

struct PageMessage {
  std::optional<std::uint64_t> id;     // none: there is nobody to answer
  std::optional<std::string> command;  // none when missing or not a string
  nlohmann::json payload = nlohmann::json::object();
  std::optional<std::string> fault;      // the reader's text, with its position
  std::optional<std::string> fault_key;  // the payload member whose value holds the fault
};

PageMessage read_page_message(std::string_view text);

}  // namespace kestrune::shell
