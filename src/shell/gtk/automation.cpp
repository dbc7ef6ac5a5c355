/*
 * Opens a web context to WebKit's automation and offers the application's existing view to the
 * session instead of creating one. allow_automation stores the state on the context; when a
 * session starts, automation_started names the application to it and connects create_web_view,
 * which fetches the view at the moment it is asked for.
 */
#include "shell/gtk/automation.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <array>
#include <charconv>

namespace kestrune::shell::gtk {
namespace {

// Both signal handlers receive this as a raw pointer, so it has to outlive their connections.
struct AutomationState {
  std::string product_name;
  std::array<guint64, 3> version{};
  std::function<WebKitWebView*()> main_view;
};

// Reads up to three numbers separated by dots and leaves the rest at zero: "2.5-beta" gives 2, 5,
// 0, and a text that starts with no digit gives three zeros.
std::array<guint64, 3> version_numbers(std::string_view version) {
  std::array<guint64, 3> numbers{};
  for (auto& number : numbers) {
    auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
    if (error != std::errc()) break;
    version.remove_prefix(static_cast<std::size_t>(end - version.data()));
    if (!version.starts_with('.')) break;
    version.remove_prefix(1);
  }
  return numbers;
}

WebKitWebView* create_web_view(WebKitAutomationSession*, gpointer data) {
  WebKitWebView* view = static_cast<AutomationState*>(data)->main_view();
  // Null tells WebKit that no view is available, either because there is none yet or because it
  // was not created for automation.
  if (!view || !webkit_web_view_is_controlled_by_automation(view)) {
    spdlog::warn("[shell] automation asked for a view; none can be driven");
    return nullptr;
  }
  return view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<AutomationState*>(data);
  spdlog::info("[shell] automation session {} started", webkit_automation_session_get_id(session));
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->product_name.c_str());
  webkit_application_info_set_version(info, state->version[0], state->version[1],
                                      state->version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), state);
}

}  // namespace

void allow_automation(WebKitWebContext* web_context, std::string product_name,
                      std::string version, std::function<WebKitWebView*()> main_view) {
  auto* state = new AutomationState{std::move(product_name), version_numbers(version),
                                    std::move(main_view)};
  // Ties the state's lifetime to the context. Call this once per context: setting the same key
  // again deletes the earlier state, to which the earlier signal connection still points.
  g_object_set_data_full(G_OBJECT(web_context), "kestrune-automation", state,
                         [](gpointer data) { delete static_cast<AutomationState*>(data); });
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started", G_CALLBACK(automation_started), state);
}

}  // namespace kestrune::shell::gtk
