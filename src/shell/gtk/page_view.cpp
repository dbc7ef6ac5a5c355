#include "shell/gtk/page_view.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <exception>

#include "shell/context.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/main_thread.h"

namespace kestrune::shell::gtk {

struct PageViewSignals {
  static void script_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                             gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    std::string text;
    // The bridge posts JSON text; anything else is malformed and gets dropped by the router.
    if (jsc_value_is_string(value)) {
      char* chars = jsc_value_to_string(value);
      text = chars;
      g_free(chars);
    }
    static_cast<PageView*>(data)->handle_message(std::move(text));
  }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* page = static_cast<PageView*>(data);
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

  static void web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto* page = static_cast<PageView*>(data);
    spdlog::error("[shell] the web process of window {} ended ({})", page->window_,
                  reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  }
};

std::shared_ptr<PageView> PageView::create(WebKitWebContext* web_context, std::string window,
                                           const IpcRouter& router, bool automation) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The bridge only ever enters our own pages' top frame.
  const std::string source(bridge_script());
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

  std::shared_ptr<PageView> page(new PageView(view, std::move(window), router));
  const std::string detailed = "script-message-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(manager, detailed.c_str(), G_CALLBACK(PageViewSignals::script_message),
                   page.get());
  webkit_user_content_manager_register_script_message_handler(
      manager, std::string(kBridgeHandlerName).c_str());
  g_signal_connect(view, "load-changed", G_CALLBACK(PageViewSignals::load_changed), page.get());
  g_signal_connect(view, "notify::uri", G_CALLBACK(PageViewSignals::uri_changed), page.get());
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(PageViewSignals::web_process_terminated), page.get());
  return page;
}

PageView::PageView(WebKitWebView* view, std::string window, const IpcRouter& router)
    : view_(view), window_(std::move(window)), router_(router) {}

PageView::~PageView() {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  g_signal_handlers_disconnect_by_data(manager, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

GtkWidget* PageView::widget() const { return GTK_WIDGET(view_); }

void PageView::load(const std::string& address) { webkit_web_view_load_uri(view_, address.c_str()); }

void PageView::run_in_app_page(const std::string& script) {
  if (!is_app_origin(committed_uri_)) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageView::handle_message(std::string text) {
  CallOrigin origin{window_, committed_uri_};
  auto deliver = [page = weak_from_this(), generation = generation_](std::uint64_t id,
                                                                      const Reply& reply) {
    // Built on the answering thread; only the evaluation needs the main thread.
    run_on_main([page, generation, script = reply_script(id, reply)] {
      auto alive = page.lock();
      if (alive && alive->generation_ == generation) alive->run_in_app_page(script);
    });
  };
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
