#include "shell/call.h"

#include <spdlog/spdlog.h>


namespace kestrune::shell {

Reply Reply::failure(std::string_view text) {
  return Reply{false, nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                             nlohmann::json::error_handler_t::replace)};
}

struct Resolver::State {
  std::string command;
  Respond respond;
  std::atomic<bool> answered{false};
};

Resolver::Resolver(std::string command, Respond respond)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->respond = std::move(respond);
}

Resolver::~Resolver() {
  if (state_ && state_.use_count() == 1 && !state_->answered) {
    spdlog::error("[shell] command {} ended without answering", state_->command);
    answer(Reply::failure("command " + state_->command + " ended without an answer"));
  }
}

void Resolver::answer(Reply reply) {
  // The first answer wins. An atomic flag rather than std::call_once, whose fresh once_flag
  // costs a futex wake-up (a system call) on every call.
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->respond) state_->respond(std::move(reply));
}

Resolver Resolver::share() const {
  Resolver other;
  other.state_ = state_;
  return other;
}

bool Resolver::answered() const { return state_ && state_->answered; }

}  // namespace kestrune::shell
