#include "shell/gtk/bridge_script.h"

#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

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

  // What the page says once it is shown: texts of the native side's own, as data.
  const notices = Object.freeze(parse(@NOTICES@));
  const bridge = { invoke, listen, channel, notices };
  for (const [name, fn] of [["__settle", settle], ["__emit", emit], ["__deliver", deliver]]) {
    Object.defineProperty(bridge, name, { value: fn });
  }
  Object.defineProperty(window, "__KESTRUNE__", { value: Object.freeze(bridge) });
})();
)JS";

void append_escape(std::string& out, std::uint32_t unit) {
  constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                         kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

// Whether any of eight bytes is other than printable ASCII or is a quote or a backslash.
bool any_to_escape(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((bytes & kHigh) | ((bytes - kOnes * 0x20) & ~bytes & kHigh) | has_zero(bytes ^ (kOnes * 0x7F)) |
          has_zero(bytes ^ (kOnes * '"')) | has_zero(bytes ^ (kOnes * '\\'))) != 0;
}

// A JSON text as a JavaScript string literal: escaped, ASCII only, so it can close nothing.
// Written onto `out` as the JSON library writes it (\uXXXX in lower case, a pair beyond the first
// plane), runs of plain ASCII copied whole: a page event can be megabytes of streamed text.
// Text that is not UTF-8 is left to the library, which replaces its bad bytes.
void append_literal(std::string& out, std::string_view text) {
  if (!base::is_valid_utf8(text)) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', /*ensure_ascii=*/true,
                                                  nlohmann::json::error_handler_t::replace);
    return;
  }
  out.reserve(out.size() + text.size() + text.size() / 8 + 2);
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const auto* const run = p;
    for (std::uint64_t bytes = 0; end - p >= 8; p += 8) {
      std::memcpy(&bytes, p, 8);
      if (any_to_escape(bytes)) break;
    }
    while (p < end && *p >= 0x20 && *p < 0x7F && *p != '"' && *p != '\\') ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned lead = *p;
    if (lead < 0x80) {
      ++p;
      switch (lead) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: append_escape(out, lead);  // the other control characters and DEL
      }
      continue;
    }
    std::uint32_t code_point = 0;
    if (lead < 0xE0) {
      code_point = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else if (lead < 0xF0) {
      code_point = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      p += 3;
    } else {
      code_point = ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      p += 4;
    }
    if (code_point <= 0xFFFF) {
      append_escape(out, code_point);
    } else {
      append_escape(out, 0xD7C0 + (code_point >> 10));
      append_escape(out, 0xDC00 + (code_point & 0x3FF));
    }
  }
  out.push_back('"');
}

std::string literal(std::string_view text) {
  std::string out;
  append_literal(out, text);
  return out;
}

constexpr std::string_view kBridgeCall =
    "(() => { if (window.location.protocol !== \"kestrune:\" || "
    "window.location.host !== \"localhost\") return; "
    "const bridge = window.__KESTRUNE__; if (bridge) bridge.";

// Calls one of the bridge's inner functions, only in the application's own page.
std::string call_bridge(std::string_view function, std::string_view arguments) {
  std::string script(kBridgeCall);
  script += function;
  script += '(';
  script += arguments;
  script += "); })();";
  return script;
}

}  // namespace

std::string bridge_script(std::string_view frame_key, const std::vector<std::string>& notices) {
  std::string script(kBridgeScript);
  constexpr std::string_view kSlot = "@FRAME_KEY@";
  script.replace(script.find(kSlot), kSlot.size(), frame_key);
  // After the key: the texts, which could hold the key's slot, go in last. A path in them need not
  // be UTF-8; its bad bytes are replaced.
  constexpr std::string_view kNotices = "@NOTICES@";
  const std::string array = nlohmann::json(notices).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  script.replace(script.find(kNotices), kNotices.size(), literal(array));
  return script;
}

std::string reply_script(std::uint64_t call_id, const Reply& reply) {
  return call_bridge("__settle", std::to_string(call_id) + (reply.ok ? ", true, " : ", false, ") +
                                     literal(reply.json));
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  // Written in one piece: the payload is copied once, while it is escaped.
  std::string script(kBridgeCall);
  script += "__emit(";
  append_literal(script, event);
  script += ", ";
  append_literal(script, payload_json);
  script += "); })();";
  return script;
}

std::string channel_script(std::uint32_t channel_id, std::string_view payload_json) {
  return call_bridge("__deliver", std::to_string(channel_id) + ", " + literal(payload_json));
}

}  // namespace kestrune::shell::gtk
