#pragma once
// An application handle that passes everything to another one and shows each event to an
// observer first: one job's events can be followed without listening to the whole application.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_handle.h"

namespace kestrune::shell {

using EventObserver = std::function<void(std::string_view event, const std::string& payload_json)>;

class ObservedAppHandle final : public AppHandle {
 public:
  ObservedAppHandle(std::shared_ptr<AppHandle> inner, EventObserver observer)
      : AppHandle(inner->context()), inner_(std::move(inner)), observer_(std::move(observer)) {
    share_states_of(*inner_);
  }

  void emit(std::string_view event, std::string payload_json) override {
    if (observer_) observer_(event, payload_json);
    inner_->emit(event, std::move(payload_json));
  }
  void send_to_channel(std::uint32_t channel_id, std::string payload_json) override {
    inner_->send_to_channel(channel_id, std::move(payload_json));
  }
  std::expected<void, std::string> set_menu(MenuBar menu, MenuEventHandler handler) override {
    return inner_->set_menu(std::move(menu), std::move(handler));
  }
  void exit(int code) override { inner_->exit(code); }
  void restart() override { inner_->restart(); }

 private:
  std::shared_ptr<AppHandle> inner_;
  EventObserver observer_;
};

}  // namespace kestrune::shell
