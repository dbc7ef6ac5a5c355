#pragma once
// How a call's arguments are taken out of it, and how it is answered. Command handlers are
// made by shell::bind (shell/bind.h), which takes a command's declared argument record and its
// managed states through Args; plugins take single keys.
//
// Arguments are taken in declared order; the first fault answers the call and later takes
// look at nothing.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/json_string.h"
#include "records/prewritten.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "shell/call.h"

namespace kestrune::shell {

// Delivers values to one page-side channel ("__CHANNEL__:<id>").
class ChannelSender {
 public:
  ChannelSender(std::shared_ptr<AppHandle> app, std::uint32_t id)
      : app_(std::move(app)), id_(id) {}
  template <class T>
  void send(const T& value) const {
    app_->send_to_channel(id_, records::to_text(value));
  }
  std::uint32_t id() const { return id_; }

 private:
  std::shared_ptr<AppHandle> app_;
  std::uint32_t id_;
};

// A channel the page passes under a fixed key: a command body's parameter
// `const shell::Channel<"onOutput">&` takes the channel given as "onOutput".
template <std::size_t N>
struct ChannelKey {
  char text[N]{};
  consteval ChannelKey(const char (&key)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = key[i];
  }
};
template <ChannelKey Key>
class Channel : public ChannelSender {
 public:
  static constexpr std::string_view kChannelKey{Key.text, sizeof(Key.text) - 1};
  explicit Channel(ChannelSender sender) : ChannelSender(std::move(sender)) {}
};

// "invalid args `key` for command `command`: fault", the answer to an argument the command
// cannot take.
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view fault);

class Args {
 public:
  explicit Args(Call& call) : call_(call) {}

  // False once an argument has failed (the call is then answered).
  explicit operator bool() const { return !failed_; }

  // A required JSON argument.
  template <class T>
  std::optional<T> take(std::string_view key) {
    const nlohmann::json* value = member(key, /*optional=*/false);
    if (!value) return std::nullopt;
    return decoded<T>(key, *value);
  }

  // An optional JSON argument: absent when the member is missing, null, or the payload is not
  // an object. The outer optional is empty only on a fault.
  template <class T>
  std::optional<std::optional<T>> take_optional(std::string_view key) {
    if (failed_) return std::nullopt;
    const nlohmann::json* value = member(key, /*optional=*/true);
    if (failed_) return std::nullopt;
    if (!value || value->is_null()) return std::optional<T>{};
    auto decoded_value = decoded<T>(key, *value);
    if (!decoded_value) return std::nullopt;
    return std::optional<T>(std::move(*decoded_value));
  }

  // Every field of a declared argument record, in declared order, each as its own key: a
  // required field must be there; an optional or defaulted one that is absent or null keeps
  // its default. Empty on a fault.
  template <records::Described T>
  std::optional<T> take_record() {
    if (failed_) return std::nullopt;
    std::optional<T> out(std::in_place);
    if (!fill_record(records::declaration_of<T>(), &*out)) return std::nullopt;
    return out;
  }

  // The managed state registered for T.
  template <class T>
  std::shared_ptr<T> state(std::string_view key) {
    if (failed_) return nullptr;
    auto found = call_.app->state<T>();
    if (!found) fail(missing_state_text(key));
    return found;
  }

  std::shared_ptr<AppHandle> app() const { return call_.app; }

  std::optional<ChannelSender> channel(std::string_view key);

 private:
  nlohmann::json* member(std::string_view key, bool optional);
  bool fill_record(const records::RecordDecl& decl, void* out);
  template <class T>
  std::optional<T> decoded(std::string_view key, const nlohmann::json& value) {
    auto result = records::from_json<T>(value);
    if (!result) {
      fail(invalid_args_text(key, result.error()));
      return std::nullopt;
    }
    return std::move(*result);
  }
  std::string invalid_args_text(std::string_view key, std::string_view fault) const;
  std::string missing_state_text(std::string_view key) const;
  void fail(std::string text);

  Call& call_;
  bool failed_ = false;
};

// Answers with the encoded result, or with the error text as a JSON string.
template <class T>
void answer(Call& call, const std::expected<T, std::string>& result) {
  if (!result) return call.answer(Reply::failure(result.error()));
  auto encoded = records::try_to_text(*result);
  if (!encoded) return call.answer(Reply::failure("JSON error: " + encoded.error()));
  call.answer(Reply::success(std::move(*encoded)));
}

// A text already in its JSON form is the reply as it stands: its buffer is handed over.
inline void answer(Call& call, std::expected<records::JsonString, std::string>&& result) {
  if (!result) return call.answer(Reply::failure(result.error()));
  call.answer(Reply::success(std::move(*result).take_json()));
}

// A value already written as JSON is the reply as it stands: its buffer is handed over.
template <class T>
void answer(Call& call, std::expected<records::Prewritten<T>, std::string>&& result) {
  if (!result) return call.answer(Reply::failure(result.error()));
  call.answer(Reply::success(std::move(result->json)));
}

inline void answer(Call& call, const std::expected<void, std::string>& result) {
  if (!result) return call.answer(Reply::failure(result.error()));
  call.answer(Reply::success("null"));
}

}  // namespace kestrune::shell
