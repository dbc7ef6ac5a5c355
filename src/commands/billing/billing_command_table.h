#pragma once
// The credit balance of the maker's service. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::billing {

extern const shell::Command get_credit_balance_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_credit_balance", shell::Kind::Async, &get_credit_balance_command},
};

}  // namespace kestrune::commands::billing
