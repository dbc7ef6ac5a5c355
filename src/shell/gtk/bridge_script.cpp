#include "shell/gtk/bridge_script.h"

#include <nlohmann/json.hpp>

namespace kestrune::shell::gtk {
namespace {

// Runs in the page before any of its own scripts. It keeps its own references to what it
// uses, so later page code that replaces JSON or Map cannot intercept answers.
constexpr std::string_view kBridgeScript = R"JS((() => {
  "use strict";
  if (window.__KESTRUNE__) return;
  const handler = window.webkit.messageHandlers.kestrune;
  // Only this script knows the key: a message without it comes from a frame inside the page.
  const key = "@FRAME_KEY@";
  const send = handler.postMessage.bind(handler);
  const post = (message) => send(key + message);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const describe = (error) =>
    error && typeof error.message === "string" ? error.message : String(error);

  const pending = new Map();
  const listeners = new Map();
  const channels = new Map();
  let nextCall = 1;
  let nextChannel = 1;

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      let message;
      try {
        message = stringify({ id, cmd: String(cmd), payload: args === undefined ? {} : args });
      } catch (error) {
        reject(describe(error));
        return;
      }
      pending.set(id, { resolve, reject });
      try {
        post(message);
      } catch (error) {
        pending.delete(id);
        reject(describe(error));
      }
    });
  }

  function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
    const name = String(event);
    let entries = listeners.get(name);
    if (!entries) listeners.set(name, (entries = new Set()));
    // One entry per call, so the same handler may listen twice and unlisten once.
    const entry = { handler };
    entries.add(entry);
    return () => {
      entries.delete(entry);
      if (entries.size === 0 && listeners.get(name) === entries) listeners.delete(name);
    };
  }

  function channel(onmessage) {
    if (typeof onmessage !== "function") throw new TypeError("channel needs a handler function");
    const id = nextChannel++;
    channels.set(id, onmessage);
    return Object.freeze({
      id,
      toJSON: () => "__CHANNEL__:" + id,
      close: () => void channels.delete(id),
    });
  }

  function settle(id, ok, text) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    let value;
    try {
      value = parse(text);
    } catch (error) {
      call.reject("invalid answer: " + describe(error));
      return;
    }
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  function emit(event, text) {
    const entries = listeners.get(event);
    if (!entries) return;
    let payload;
    try {
      payload = parse(text);
    } catch (error) {
      console.error("event " + event + " carried invalid JSON:", error);
      return;
    }
    for (const entry of [...entries]) {
      try {
        entry.handler({ event, payload });
      } catch (error) {
        console.error("listener of " + event + " failed:", error);
      }
    }
  }

  function deliver(id, text) {
    const onmessage = channels.get(id);
    if (!onmessage) return;
    try {
      onmessage(parse(text));
    } catch (error) {
      console.error("channel " + id + " handler failed:", error);
    }
  }

  const bridge = { invoke, listen, channel };
  for (const [name, fn] of [["__settle", settle], ["__emit", emit], ["__deliver", deliver]]) {
    Object.defineProperty(bridge, name, { value: fn });
  }
  Object.defineProperty(window, "__KESTRUNE__", { value: Object.freeze(bridge) });
})();
)JS";

// A JSON text as a JavaScript string literal: escaped, ASCII only, so it can close nothing.
std::string literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

// Calls one of the bridge's inner functions, only in the application's own page.
std::string call_bridge(std::string_view function, std::string_view arguments) {
  std::string script =
      "(() => { if (window.location.protocol !== \"kestrune:\" || "
      "window.location.host !== \"localhost\") return; "
      "const bridge = window.__KESTRUNE__; if (bridge) bridge.";
  script += function;
  script += '(';
  script += arguments;
  script += "); })();";
  return script;
}

}  // namespace

std::string bridge_script(std::string_view frame_key) {
  std::string script(kBridgeScript);
  constexpr std::string_view kSlot = "@FRAME_KEY@";
  script.replace(script.find(kSlot), kSlot.size(), frame_key);
  return script;
}

std::string reply_script(std::uint64_t call_id, const Reply& reply) {
  return call_bridge("__settle", std::to_string(call_id) + (reply.ok ? ", true, " : ", false, ") +
                                     literal(reply.json));
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  return call_bridge("__emit", literal(event) + ", " + literal(payload_json));
}

std::string channel_script(std::uint32_t channel_id, std::string_view payload_json) {
  return call_bridge("__deliver", std::to_string(channel_id) + ", " + literal(payload_json));
}

}  // namespace kestrune::shell::gtk
