#pragma once
// Makes a command out of its body, so that a handler is one declaration:
//
//   const shell::Command set_api_key_command = shell::bind<[](const SetApiKeyArgs& args, state::AppState& state) {
//     return set_api_key(state, args.provider, args.key);
//   }>;
//
// The body's parameters say what the call must supply, taken in order, the first fault
// answering the call:
//   - a declared record taken by value or const reference: the command's arguments, one key per
//     field (Args::take_record);
//   - a reference to a type with a `static constexpr std::string_view kStateKey`: the managed
//     state registered for it, named by that key when it is missing;
//   - AppHandle&: the application the call reached;
//   - a shell::Channel<"key">: the page's channel passed under that key (its declared type is
//     added to the command's arguments).
// The body answers with std::expected<T, std::string>, std::expected<void, std::string>, a plain
// value (it never fails) or void (answers null). The same signature gives the command's
// declared types.

#include <expected>
#include <string>
#include <tuple>
#include <type_traits>

#include "records/records.h"
#include "shell/command.h"
#include "shell/command_args.h"

namespace kestrune::shell {

namespace binding {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const> : Signature<R (*)(P...)> {};

template <class T>
concept ManagedState = requires {
  std::string_view(T::kStateKey);
};

template <class T>
concept PageChannel = requires {
  std::string_view(T::kChannelKey);
} && std::is_base_of_v<ChannelSender, T>;

// How one parameter is taken out of the call; `get` hands it to the body.
template <class P>
struct Taken {
  using T = std::remove_cvref_t<P>;
  static_assert(std::is_same_v<T, AppHandle> || ManagedState<T> || PageChannel<T> || records::Described<T>,
                "a command body takes its argument record, managed states, a channel and the AppHandle");

  explicit Taken(Args& args) {
    if constexpr (std::is_same_v<T, AppHandle>) {
      if (args) held = args.app();
    } else if constexpr (PageChannel<T>) {
      if (!args) return;
      if (auto sender = args.channel(T::kChannelKey)) held.emplace(std::move(*sender));
    } else if constexpr (ManagedState<T>) {
      held = args.template state<T>(T::kStateKey);
    } else {
      held = args.template take_record<T>();
    }
  }
  decltype(auto) get() {
    if constexpr (std::is_same_v<T, AppHandle> || ManagedState<T>)
      return *held;
    else if constexpr (PageChannel<T>)
      return *held;
    else
      return std::move(*held);
  }

  std::conditional_t<std::is_same_v<T, AppHandle> || ManagedState<T>, std::shared_ptr<T>, std::optional<T>> held;
};

template <class R>
struct Answer;
template <class R>
requires(!std::is_void_v<R>) struct Answer<R> {
  using Value = R;
  static void give(Call& call, R&& value) { answer(call, std::expected<R, std::string>(std::move(value))); }
};
template <class T>
struct Answer<std::expected<T, std::string>> {
  using Value = T;
  static void give(Call& call, std::expected<T, std::string>&& result) { answer(call, std::move(result)); }
};

template <class R>
constexpr auto answer_type() -> const records::TypeOps* (*)() {
  if constexpr (std::is_void_v<R>)
    return nullptr;
  else if constexpr (std::is_void_v<typename Answer<R>::Value>)
    return nullptr;
  else
    return &records::ops_of<typename Answer<R>::Value>;
}

template <class P>
constexpr bool is_argument_record = !ManagedState<std::remove_cvref_t<P>> && !PageChannel<std::remove_cvref_t<P>> &&
                                    !std::is_same_v<std::remove_cvref_t<P>, AppHandle>;

template <class T>
constexpr std::string_view channel_key_of() {
  if constexpr (PageChannel<T>)
    return T::kChannelKey;
  else
    return {};
}

// The key of the first channel among P..., or empty.
template <class... P>
constexpr std::string_view channel_key() {
  std::string_view key;
  ((key.empty() && PageChannel<std::remove_cvref_t<P>> ? (key = channel_key_of<std::remove_cvref_t<P>>(), 0) : 0),
   ...);
  return key;
}

// The TypeOps of the first argument record among P..., or null.
template <class... P>
struct FirstRecord {
  static constexpr auto ops() -> const records::TypeOps* (*)() { return nullptr; }
};
template <class P, class... Rest>
struct FirstRecord<P, Rest...> {
  static constexpr auto ops() -> const records::TypeOps* (*)() {
    if constexpr (is_argument_record<P>)
      return &records::ops_of<std::remove_cvref_t<P>>;
    else
      return FirstRecord<Rest...>::ops();
  }
};

template <class Tuple>
struct Takes;
template <class... P>
struct Takes<std::tuple<P...>> {
  static_assert((0 + ... + int(is_argument_record<P>)) <= 1, "a command body takes at most one argument record");

  // The declared argument record, if a parameter is one.
  static constexpr auto args_type() -> const records::TypeOps* (*)() { return FirstRecord<P...>::ops(); }
  static constexpr std::string_view channel() { return channel_key<P...>(); }

  template <auto Body, class R>
  static void run(Call& call) {
    Args args(call);
    std::tuple<Taken<P>...> held{Taken<P>(args)...};  // a braced list is taken left to right
    if (!args) return;
    if constexpr (std::is_void_v<R>) {
      std::apply([](auto&... taken) { Body(taken.get()...); }, held);
      answer(call, std::expected<void, std::string>());
    } else {
      Answer<R>::give(call, std::apply([](auto&... taken) -> R { return Body(taken.get()...); }, held));
    }
  }
};

template <auto Body>
using SignatureOf = Signature<std::remove_cvref_t<decltype(Body)>>;

template <auto Body>
void run(Call call) {
  using Sig = SignatureOf<Body>;
  Takes<typename Sig::Params>::template run<Body, typename Sig::Result>(call);
}

}  // namespace binding

// The command whose handler runs `Body` (a function pointer or a captureless lambda).
template <auto Body>
inline constexpr Command bind{&binding::run<Body>,
                              CommandTypes{binding::Takes<typename binding::SignatureOf<Body>::Params>::args_type(),
                                           binding::answer_type<typename binding::SignatureOf<Body>::Result>(),
                                           binding::Takes<typename binding::SignatureOf<Body>::Params>::channel()}};

}  // namespace kestrune::shell
