#pragma once
// One agent tool, declared once by the area that does its work, beside its command slice:
//
//   inline constexpr tools::ToolEntry kAgentTools[] = {
//       {.name = "graph_embed", .group = "graph", .label = "Graph Embed", .tier = needs_approval,
//        .approval = &graph_embed_question, .arguments = &graph_embed_definition,
//        .offered = {OfferedList::agent, 56}, .listed = 44, .run = tools::bind<&graph_tool>},
//   };
//
// src/app merges the areas' slices at compile time and installs the table at start-up
// (tools/tool_table.h); the registry listing, the lists offered to models, the executor, the
// guard and the approval questions read their rows from it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "records/records.h"
#include "tools/tool_call_context.h"
#include "tools/tool_definition.h"

namespace kestrune::commands::agent::tools {

// How a call of the tool is let through: it runs unasked, the user approves it, or it runs only
// in the sandbox.
enum class ToolPermission { allowed, needs_approval, sandbox_only };
inline auto describe(records::For<ToolPermission> e) {
  return e.named("ToolPermission", {{ToolPermission::allowed, "allowed"},
                                    {ToolPermission::needs_approval, "needs_approval"},
                                    {ToolPermission::sandbox_only, "sandbox_only"}});
}

// How the guard lets a call through. By default it follows the tier (an allowed tool runs unasked,
// any other asks); a tool that writes or runs may run unasked inside the sandbox; the browser's
// reading tools run unasked though they are listed as sandbox-only; a user extension's tool runs
// unasked only when its extension lists it "whitelist".
enum class GuardRule : std::uint8_t { by_tier, asks_unless_sandboxed, unasked, by_extension_permission };

// The one-line description and the preview an approval question shows for a call.
struct ToolApprovalText {
  std::string description;
  std::string preview;
  friend bool operator==(const ToolApprovalText&, const ToolApprovalText&) = default;
};

class ApprovalArgs;
using ApprovalWriter = ToolApprovalText (*)(const ApprovalArgs& arguments);

// The list a model is offered the tool in, and its place there.
enum class OfferedList : std::uint8_t {
  none,
  agent,
  trading,
  cloudflare_pages,
  browser_and_search,
  crypto,
  task_board,
  planning,
};
struct Offered {
  OfferedList list = OfferedList::none;
  std::uint16_t place = 0;
};

// Answers one call with the text for the model; it receives the name it was called by. The
// executor runs a ToolBody; the router runs a RoutedBody itself, with the user's model choices.
using ToolBody = std::string (*)(std::string_view name, const nlohmann::json& arguments,
                                 const ExecutorContext& context);
using RoutedBody = std::string (*)(std::string_view name, const nlohmann::json& arguments,
                                   const ToolCallContext& context);

struct ToolEntry {
  std::string_view name;
  std::string_view group;  // the registry's category
  std::string_view label;
  ToolPermission tier = ToolPermission::allowed;
  ApprovalWriter approval = nullptr;                   // null: the generic question, "Execute tool: {name}"
  catalogue::ToolDefinition (*arguments)() = nullptr;  // the definition with the declared arguments
  Offered offered;
  std::uint16_t listed = 0;  // the place in the registry listing
  ToolBody run = nullptr;
  RoutedBody routed = nullptr;  // a tool the router answers by its dedicated route
  GuardRule guard = GuardRule::by_tier;
  bool family = false;  // the name is a prefix: every name that begins with it is called this tool
};

namespace binding {

template <class F>
struct Params : Params<decltype(&F::operator())> {};
template <class R, class... P>
struct Params<R (*)(P...)> {
  using Types = std::tuple<std::remove_cvref_t<P>...>;
};
template <class C, class R, class... P>
struct Params<R (C::*)(P...) const> : Params<R (*)(P...)> {};

template <class T>
inline constexpr bool kNoBody = false;

template <auto Body, class Context>
std::string run(std::string_view name, const nlohmann::json& arguments, const Context& context) {
  using Types = typename Params<std::remove_cvref_t<decltype(Body)>>::Types;
  if constexpr (std::is_same_v<Types, std::tuple<std::string_view, nlohmann::json, Context>>)
    return Body(name, arguments, context);
  else if constexpr (std::is_same_v<Types, std::tuple<nlohmann::json, Context>>)
    return Body(arguments, context);
  else if constexpr (std::is_same_v<Types, std::tuple<nlohmann::json>>)
    return Body(arguments);
  else
    static_assert(kNoBody<Types>, "a tool body takes (the name,) the arguments (and the call context)");
}

}  // namespace binding

// The body of a tool out of a function pointer or a captureless lambda taking the arguments, the
// arguments and the call context, or the name, the arguments and the call context.
template <auto Body>
inline constexpr ToolBody bind = &binding::run<Body, ExecutorContext>;
// The same for a body the router runs, taking the whole call context.
template <auto Body>
inline constexpr RoutedBody bind_routed = &binding::run<Body, ToolCallContext>;

}  // namespace kestrune::commands::agent::tools
