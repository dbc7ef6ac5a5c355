/*
 * Starts the application and returns the window shell's exit status. TLS is initialised first,
 * then the builder receives its setup step and call handler, and finally builder and context are
 * moved into the GTK shell.
 */
#include "lib/run.h"

#include <openssl/ssl.h>

#include "lib/context_thread.h"
#include "lib/dispatch.h"
#include "lib/fatal.h"
#include "lib/placeholder_page.h"
#include "lib/setup.h"
#include "shell/gtk/window_shell.h"

namespace kestrune::lib {

int run() {
  // The TLS layer's process-wide defaults; a second initialisation is harmless.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);

  shell::AppBuilder builder;
  builder.on_setup(setup).handler(invoke_handler);

  auto context = build_context_on_thread(placeholder_context);
  // The context is dereferenced below, so this branch relies on fatal_stop not returning; the same
  // holds for the status.
  if (!context) fatal_stop(context.error());

  auto status = shell::gtk::run_window_app(std::move(builder), std::move(*context),
                                           shell::gtk::WindowShellOptions::from_process_arguments());
  if (!status) fatal_stop("error while running Kestrune: " + status.error());
  return *status;
}

}  // namespace kestrune::lib
