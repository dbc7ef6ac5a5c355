#pragma once
// Lets WebKitWebDriver drive the main view, for the end-to-end test. Only switched on by
// `--automation`; a normal start leaves the web context closed to automation.

#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace kestrune::shell::gtk {

// `main_view` answers the session's request for a browsing context; the view it returns must
// have been created as controlled by automation.
void allow_automation(WebKitWebContext* web_context, std::string product_name,
                      std::string version, std::function<WebKitWebView*()> main_view);

}  // namespace kestrune::shell::gtk
