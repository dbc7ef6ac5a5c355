#include "app/run.h"

#include <openssl/ssl.h>

#include "config/shell_context.h"
#include "app/context_thread.h"
#include "app/dispatch.h"
#include "app/fatal.h"
#include "app/setup.h"
#include "shell/gtk/window_shell.h"
#include "shell/plugins/plugins.h"

namespace kestrune::app {

int run() {
  // The database's engine host boots when the set-up step opens the stores, once the window's
  // page has loaded or called (a store opened first starts the host).
  // The TLS layer's process-wide defaults; a second initialisation is harmless.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);

  shell::AppBuilder builder;
  builder.plugin(shell::plugins::make_store_plugin())
      .plugin(shell::plugins::make_dialog_plugin())
      .plugin(shell::plugins::make_os_plugin())
      .plugin(shell::plugins::make_deep_link_plugin())
      .plugin(shell::plugins::make_opener_plugin())
      .plugin(shell::plugins::make_updater_plugin())
      .plugin(shell::plugins::make_process_plugin());
  // The start page's first call reads the model catalogue; it is answered while the stores open.
  builder.on_setup(setup).handler(invoke_handler).answer_during_setup(answerable_during_setup);

  auto context = build_context_on_thread(config::generate_context);
  if (!context) fatal_stop(context.error());

  auto status = shell::gtk::run_window_app(std::move(builder), std::move(*context),
                                           shell::gtk::WindowShellOptions::from_process_arguments());
  stop_services();
  if (!status) fatal_stop("error while running Kestrune: " + status.error());
  return *status;
}

}  // namespace kestrune::app
