#pragma once
// Model-utility commands through the headless shell: the engine in memory for the usage rows, one
// loopback fake standing in for the maker's service and the providers.
#include "commands/account_shell.h"
#include "commands/service_shell_fixture.h"

namespace kestrune::testing {

class ModelServiceTest : public ServiceShellTest<&make_account_shell> {};

// A maker's-service chat reply with one text block.
inline std::string service_reply(std::string_view text, std::string_view model = "served-1") {
  return nlohmann::json{{"id", "c1"},
                        {"model", model},
                        {"content", {{{"type", "text"}, {"text", text}}}},
                        {"usage", {{"input_tokens", 12}, {"output_tokens", 5}, {"cost_ticks", 0}}}}
      .dump();
}

}  // namespace kestrune::testing
