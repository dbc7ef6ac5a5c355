#pragma once
// The page side of the command bridge, and the scripts that carry answers, events and channel
// messages back into the page. JSON texts travel as string literals and are parsed by the
// page, so no text from a command can run as code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.h"

namespace kestrune::shell::gtk {

// Name of the script message handler the page posts its calls to.
inline constexpr std::string_view kBridgeHandlerName = "kestrune";

// Injected at document start into the application's own pages. It defines
// `window.__KESTRUNE__` with
//   invoke(cmd, args) -> Promise (resolved with the parsed result, rejected with the error text),
//   listen(event, handler) -> unlisten function; handler receives {event, payload},
//   channel(onmessage) -> {id, toJSON(), close()}, passed as an argument ("__CHANNEL__:ID"),
//   notices: the frozen array of `notices`, texts the page shows the user once it is up.
// Each message it posts starts with `frame_key` (letters and digits only), which no other
// script of the page can read.
std::string bridge_script(std::string_view frame_key, const std::vector<std::string>& notices = {});

// Scripts evaluated in the page. Each does nothing unless the page is the application's own.
std::string reply_script(std::uint64_t call_id, const Reply& reply);
std::string event_script(std::string_view event, std::string_view payload_json);
std::string channel_script(std::uint32_t channel_id, std::string_view payload_json);

}  // namespace kestrune::shell::gtk
