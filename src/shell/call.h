#pragma once
// One command call from the page: its name, its payload, the application it reaches and the
// one-shot resolver that answers it.

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrune::shell {

class AppHandle;

// The answer to a call: the JSON text of the result, or of the error (a JSON string).
struct Reply {
  bool ok = false;
  std::string json;

  static Reply success(std::string json_text) { return Reply{true, std::move(json_text)}; }
  // A failure carries its text as a JSON string.
  static Reply failure(std::string_view text);
};

using RawBody = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, RawBody>;

// Answers a call at most once. The last owner of an unanswered resolver answers it with a
// failure, so the page always gets exactly one answer, even when a body throws.
class Resolver {
 public:
  using Respond = std::move_only_function<void(Reply)>;

  Resolver() = default;
  Resolver(std::string command, Respond respond);
  Resolver(Resolver&&) noexcept = default;
  Resolver& operator=(Resolver&&) noexcept = default;
  ~Resolver();

  // Delivers the reply unless the call has already been answered.
  void answer(Reply reply);
  // A second owner of the same answer, kept by a guard that answers if the body throws.
  Resolver share() const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The webview and window the call came from.
struct CallOrigin {
  std::string window = "main";
  std::string url;  // the page's address when it called
};

struct Call {
  std::string command;
  Payload payload;
  std::shared_ptr<AppHandle> app;
  Resolver resolver;
  CallOrigin origin;

  void answer(Reply reply) { resolver.answer(std::move(reply)); }
};

// The application's command handler: true when the name is one of its commands (the call has
// then been taken over), false when the name is unknown (the call is left untouched).
using CommandHandler = std::function<bool(Call& call)>;

}  // namespace kestrune::shell
