#pragma once
// One WebKitGTK view with the command bridge: the bridge script in the application's own
// pages, their calls routed through the IpcRouter with the page's address as origin, and
// answers and events evaluated back into the page on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ipc_router.h"
#include "shell/page_restart_policy.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace kestrune::shell::gtk {

// Lives on the main thread; answers that arrive after it is gone are dropped.
class PageView : public std::enable_shared_from_this<PageView> {
 public:
  // `router` must outlive the view. `automation`: WebDriver may drive this view. `accelerated`:
  // the page may composite with GL (false where GL is only software). `notices`: what the page
  // tells the user once it is up (see bridge_script).
  static std::shared_ptr<PageView> create(WebKitWebContext* web_context, std::string window,
                                          const IpcRouter& router, bool automation, bool accelerated,
                                          const std::vector<std::string>& notices = {});
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const;
  void load(const std::string& address);

  // Evaluates `script` in the page if it is the application's own; otherwise drops it.
  void run_in_app_page(const std::string& script);

  // Tells the application's own page that its window is asked to close ("kestrune-close-requested",
  // cancelable): `answered(true)` when the page keeps the window open to ask the user a question
  // of its own (unsaved work), false when it lets the window go. Another page, or one that fails
  // the script, is answered false; a page that never answers (hung) is never answered.
  void ask_before_close(std::function<void(bool kept)> answered);

 private:
  friend struct PageViewSignals;
  PageView(WebKitWebView* view, std::string window, std::string frame_key, const IpcRouter& router);
  void handle_message(std::string_view text);

  WebKitWebView* view_;
  std::string window_;
  // Starts every message of the bridge in our page's top frame (see bridge_script).
  std::string frame_key_;
  const IpcRouter& router_;
  // The address of the document the page has committed to; calls are judged by it.
  std::string committed_uri_;
  // Counts committed loads; an answer for an earlier document is never delivered.
  std::uint64_t generation_ = 0;
  // Reloads after the web process ends, at most once a minute.
  PageRestartPolicy restarts_;
  // Set by a reload after a crash: the reloaded page shows a line saying so.
  bool announce_restart_ = false;
};

}  // namespace kestrune::shell::gtk
