#pragma once
// The two traces every successful chat call leaves: one costed usage row and one activity entry.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/activity_log/activity_entry.h"
#include "shell/app_handle.h"

namespace kestrune::commands::chat {

// The chat's activity entry: source "chat", the provider label as source id,
// "{label} / {model}", "{model} ↑{in} ↓{out} tok", the prompt's first 120 characters as
// details (none when empty), the model, and the cost only when above 0.
activity_log::ActivityEntry chat_activity_entry(std::string_view provider_label, std::string_view model,
                                                std::string_view prompt, std::uint64_t input_tokens,
                                                std::uint64_t output_tokens, double cost);

// Stores the entry; never fails toward the caller.
void log_chat_activity(std::string_view provider_label, std::string_view model, std::string_view prompt,
                       std::uint64_t input_tokens, std::uint64_t output_tokens, double cost, shell::AppHandle& app);

// The usage provider label a chat with the provider named `provider` (as the chat request names
// it) is booked under: the provider's own label; for Vertex AI, which serves several makers'
// models, and for a name that is not a provider, the label named after `model`.
std::string chat_usage_provider(std::string_view provider, std::string_view model);

// Stores the usage row of a chat call ("chat", no session, iteration 0, priced by the model,
// booked under chat_usage_provider) and gives its total cost. `cost_ticks` is the managed
// service's own cost of the call, if any.
double record_chat_usage(std::string_view provider, const std::string& model, std::uint64_t input_tokens,
                         std::uint64_t output_tokens, std::int64_t cost_ticks = 0);

// The usage row (as record_chat_usage) then the activity entry with the row's total cost; the
// activity entry carries `provider` as its label.
void record_chat_call(std::string_view provider, const std::string& model, std::string_view prompt,
                      std::uint64_t input_tokens, std::uint64_t output_tokens, shell::AppHandle& app);

// The first `count` characters of UTF-8 `text`, never cut inside one.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace kestrune::commands::chat
