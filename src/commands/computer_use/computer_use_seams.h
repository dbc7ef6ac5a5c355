#pragma once
// What a computer-use session needs of two neighbours that are built elsewhere: the activity log
// (which records the session's end) and the permission channel (through which the user approves
// an action). Each is one replaceable function; until its owner installs it, the activity entry
// is only logged and every confirmation counts as denied.

#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>

#include "state/question_owner.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::computer_use {

struct ActivityEntry {
  std::string source = "agent";
  std::string source_id;
  std::string source_label;
  std::string model;
  std::string level;     // "info" or "error"
  std::string category;  // "task_complete" or "task_error"
  std::string summary;
  std::optional<std::string> details;
  std::optional<double> cost;
};

using ActivityWriter = std::function<void(shell::AppHandle& app, const ActivityEntry& entry)>;
// Makes a fresh responder the pending question `request_id` of `owner`'s run on the application's
// permission channel; the answer is whether the owner (or the user at this machine) approved.
// A stop withdraws the question.
using PermissionRegistrar = std::function<std::future<bool>(
    shell::AppHandle& app, const std::string& request_id, const state::QuestionOwner& owner, std::stop_token stop)>;

void set_activity_writer(ActivityWriter writer);
void set_permission_registrar(PermissionRegistrar registrar);

void write_activity(shell::AppHandle& app, const ActivityEntry& entry);
// Empty when no channel is installed.
PermissionRegistrar permission_registrar();

}  // namespace kestrune::commands::computer_use
