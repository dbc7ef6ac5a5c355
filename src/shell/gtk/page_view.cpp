#include "shell/gtk/page_view.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "shell/context.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_proxies.h"

namespace kestrune::shell::gtk {
namespace {

// 128 random bits as hex; without them (no random bytes to be had) every call of the view is
// refused.
std::string new_frame_key() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      spdlog::error("[shell] no random bytes for the bridge key: {}", std::strerror(errno));
      return {};
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    key += kHex[byte >> 4];
    key += kHex[byte & 15];
  }
  return key;
}

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "out of memory";
    default: return "ended by the application";
  }
}

// A line at the top of the reloaded page, so the user knows why their view changed.
std::string restart_notice_script() {
  return R"((() => {
  const line = document.createElement("div");
  line.id = "page-restarted-notice";
  line.setAttribute("role", "status");
  line.textContent = "The page stopped unexpectedly and was restarted. Unsaved input on the page was lost.";
  Object.assign(line.style, {position: "fixed", top: "0", left: "0", right: "0", zIndex: "10000",
    padding: "6px 12px", background: "#8a5a00", color: "#fff", font: "13px sans-serif", cursor: "pointer"});
  line.title = "Click to dismiss";
  line.addEventListener("click", () => line.remove());
  document.body.appendChild(line);
})();)";
}

constexpr const char* kStoppedPage =
    "<!doctype html><meta charset=utf-8><title>Kestrune</title>"
    "<body style=\"font:15px sans-serif;margin:3em\"><h1 style=\"font-size:18px\">The page stopped again</h1>"
    "<p>The window's page stopped twice within a minute, so it was not reloaded again. "
    "Restart Kestrune to continue; the log has the details.</p></body>";

}  // namespace

struct PageViewSignals {
  static void script_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                             gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    // The bridge posts JSON text; anything else is malformed and gets dropped by the router.
    // The text is read where it lies: a call's arguments may be many megabytes.
    char* chars = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    static_cast<PageView*>(data)->handle_message(chars ? std::string_view(chars) : std::string_view());
    g_free(chars);
  }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* page = static_cast<PageView*>(data);
    if (event == WEBKIT_LOAD_FINISHED && page->announce_restart_) {
      page->announce_restart_ = false;
      page->run_in_app_page(restart_notice_script());
      return;
    }
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    page->committed_uri_ = uri ? uri : "";
    ++page->generation_;
  }

  // Same-document moves (history.pushState) change the address without a new load.
  static void uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* page = static_cast<PageView*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && is_app_origin(page->committed_uri_) && is_app_origin(uri)) {
      page->committed_uri_ = uri;
    }
  }

  // A proxy of the page asking for its login is answered with the one it was given.
  static gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    return answer_proxy_question(request) ? TRUE : FALSE;
  }

  static void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto* page = static_cast<PageView*>(data);
    spdlog::error("[shell] the web process of window {} ended ({})", page->window_,
                  termination_reason(reason));
    if (page->restarts_.on_terminated(PageRestartPolicy::Clock::now()) ==
        PageRestartPolicy::Action::reload) {
      page->announce_restart_ = true;
      webkit_web_view_reload(view);
      return;
    }
    // Not our origin: the bridge stays out of this page and no call from it is taken.
    page->announce_restart_ = false;
    webkit_web_view_load_html(view, kStoppedPage, "about:blank");
  }
};

std::shared_ptr<PageView> PageView::create(WebKitWebContext* web_context, std::string window,
                                           const IpcRouter& router, bool automation, bool accelerated,
                                           const std::vector<std::string>& notices) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The bridge only ever enters our own pages' top frame.
  std::string frame_key = new_frame_key();
  const std::string source = bridge_script(frame_key, notices);
  const std::string app_pages = std::string(kAppOrigin) + "/*";
  const gchar* allow_list[] = {app_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", manager,
                                            "is-controlled-by-automation", automation, nullptr));
  g_object_unref(manager);  // the view holds it
  g_object_ref_sink(view);
  if (!accelerated) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  std::shared_ptr<PageView> page(new PageView(view, std::move(window), std::move(frame_key), router));
  const std::string detailed = "script-message-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(manager, detailed.c_str(), G_CALLBACK(PageViewSignals::script_message),
                   page.get());
  webkit_user_content_manager_register_script_message_handler(
      manager, std::string(kBridgeHandlerName).c_str());
  g_signal_connect(view, "load-changed", G_CALLBACK(PageViewSignals::load_changed), page.get());
  g_signal_connect(view, "notify::uri", G_CALLBACK(PageViewSignals::uri_changed), page.get());
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(PageViewSignals::web_process_terminated), page.get());
  g_signal_connect(view, "authenticate", G_CALLBACK(PageViewSignals::authenticate), nullptr);
  return page;
}

PageView::PageView(WebKitWebView* view, std::string window, std::string frame_key, const IpcRouter& router)
    : view_(view), window_(std::move(window)), frame_key_(std::move(frame_key)), router_(router) {}

PageView::~PageView() {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  g_signal_handlers_disconnect_by_data(manager, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

GtkWidget* PageView::widget() const { return GTK_WIDGET(view_); }

void PageView::load(const std::string& address) { webkit_web_view_load_uri(view_, address.c_str()); }

void PageView::ask_before_close(std::function<void(bool kept)> answered) {
  if (!is_app_origin(committed_uri_)) {
    answered(false);
    return;
  }
  // dispatchEvent answers false once a listener called preventDefault.
  static constexpr std::string_view kScript =
      "(() => { try { return !window.dispatchEvent(new Event('kestrune-close-requested', { cancelable: true })); }"
      " catch (e) { return false; } })()";
  auto* held = new std::function<void(bool)>(std::move(answered));
  webkit_web_view_evaluate_javascript(
      view_, kScript.data(), static_cast<gssize>(kScript.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> reply(static_cast<std::function<void(bool)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        bool kept = false;
        if (value) {
          kept = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
          g_object_unref(value);
        }
        if (error) g_error_free(error);
        (*reply)(kept);
      },
      held);
}

void PageView::run_in_app_page(const std::string& script) {
  if (!is_app_origin(committed_uri_)) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageView::handle_message(std::string_view text) {
  // Only the bridge in the page's top frame knows the key. A frame inside the page (which shares
  // the page's message handler) is refused as foreign, and its ids, which may be the page's own,
  // are never answered into the page.
  const bool from_bridge = !frame_key_.empty() && text.starts_with(frame_key_);
  if (from_bridge) text.remove_prefix(frame_key_.size());
  CallOrigin origin{window_, from_bridge ? committed_uri_ : std::string()};
  IpcRouter::Deliver deliver = [](std::uint64_t, const Reply&) {};
  if (from_bridge) {
    deliver = [page = weak_from_this(), generation = generation_](std::uint64_t id, const Reply& reply) {
      // Built on the answering thread; only the evaluation needs the main thread.
      run_on_main([page, generation, script = reply_script(id, reply)] {
        auto alive = page.lock();
        if (!alive || alive->generation_ != generation) return;
        alive->run_in_app_page(script);
        // The start-up benchmark times a usable window by this line; the main thread only.
        static bool answered_first = false;
        if (!std::exchange(answered_first, true)) spdlog::info("[shell] first page call answered");
      });
    };
  }
  // A handler that throws must not unwind into WebKit; its call is answered by the resolver
  // it leaves behind.
  try {
    router_.handle_message(text, std::move(origin), std::move(deliver));
  } catch (const std::exception& error) {
    spdlog::error("[shell] a call from window {} failed: {}", window_, error.what());
  } catch (...) {
    spdlog::error("[shell] a call from window {} failed", window_);
  }
}

}  // namespace kestrune::shell::gtk
