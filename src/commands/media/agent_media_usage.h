#pragma once
// The usage row of a media tool: priced with the model's rates, then handed to the usage store.

#include <string_view>

#include "commands/usage/usage_record.h"

namespace kestrune::commands::agent::executor_tools {

void record_media_usage(std::string_view sandbox_path, usage::UsageRecord row);

}  // namespace kestrune::commands::agent::executor_tools
