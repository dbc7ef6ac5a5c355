#include "app/computer_use_links.h"

#include <future>
#include <optional>
#include <stop_token>

#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/computer_use/computer_use_seams.h"
#include "commands/permissions/approval_requests.h"
#include "runtime/task_pool.h"
#include "shell/app_handle.h"
#include "state/one_shot.h"
#include "state/permission_channel.h"

namespace kestrune::app {
namespace {

void write_session_end(shell::AppHandle& app, const commands::computer_use::ActivityEntry& session) {
  auto entry = commands::activity_log::activity_entry_info(session.source, session.source_id, session.source_label,
                                                           session.category, session.summary);
  entry.level = session.level;
  entry.details = session.details;
  entry.cost = session.cost;
  if (!session.model.empty()) entry.model = session.model;
  commands::activity_log::log_activity(app, entry);
}

std::future<bool> ask_through_channel(shell::AppHandle& app, const std::string& request_id,
                                      const state::QuestionOwner& owner, std::stop_token stop) {
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  auto channel = app.state<state::PermissionChannel>();
  if (!channel) {
    answer->set_value(false);
    return future;
  }
  auto [responder, receiver] = state::make_one_shot<state::PermissionResponse>();
  channel->register_pending(request_id, std::move(responder), owner);
  // The waiter ends with the answer, a newer question that closes this one, the run's stop or
  // the time-out; the page then hears that the question closed.
  runtime::spawn(
      [answer, receiver = std::move(receiver), channel, app = app.shared_from_this(), request_id, owner,
       stop = std::move(stop)]() mutable {
        std::optional<state::PermissionResponse> response;
        {
          std::stop_callback withdraw(stop, [&] { channel->withdraw_pending(request_id, owner.run_id); });
          if (!stop.stop_requested()) {
            auto outcome = receiver.wait_for(commands::permissions::kAskTimeout);
            if (auto* got = std::get_if<state::PermissionResponse>(&outcome)) response = *got;
          }
        }
        commands::permissions::tell_question_closed(*app, request_id);
        answer->set_value(response && response->approved);
      },
      "computer-use confirmation");
  return future;
}

}  // namespace

void connect_computer_use() {
  commands::computer_use::set_activity_writer(write_session_end);
  commands::computer_use::set_permission_registrar(ask_through_channel);
}

}  // namespace kestrune::app
