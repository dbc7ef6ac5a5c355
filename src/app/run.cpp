#include "app/run.h"

#include <openssl/ssl.h>

#include <filesystem>
#include <future>
#include <system_error>

#include "config/shell_context.h"
#include "app/context_thread.h"
#include "app/dispatch.h"
#include "app/fatal.h"
#include "app/setup.h"
#include "db/surreal/host_process.h"
#include "process/call_containment.h"
#include "process/group_guard.h"
#include "shell/gtk/web_process_guard.h"
#include "shell/gtk/window_shell.h"
#include "shell/plugins/plugins.h"

namespace kestrune::app {
namespace {

// The libraries that keep the other programs of the user out of the page's processes and out of
// the engine host. A program copied without them still runs, and its page says so.
std::vector<std::string> missing_guard_notices() {
  constexpr const char* kOthers = "other programs you run (code an agent runs among them) can read ";
  // Where a guard was not found, a file in one of its places is not the library.
  const auto name_files = [](shell::gtk::MissingGuard& guard) {
    for (const auto& place : guard.places) {
      std::error_code error;
      if (std::filesystem::exists(place, error)) guard.not_guards.push_back(place);
    }
  };
  std::vector<shell::gtk::MissingGuard> missing;
  if (!shell::gtk::web_process_guard_folder()) {
    shell::gtk::MissingGuard guard{shell::gtk::web_process_guard_library, {},
                                   std::string(kOthers) + "the window's page, and with it the keys you type into it"};
    for (const auto& folder : shell::gtk::web_process_guard_places())
      guard.places.push_back(folder / shell::gtk::web_process_guard_library);
    name_files(guard);
    missing.push_back(std::move(guard));
  }
  if (!db::surreal::host_unreadable_library()) {
    shell::gtk::MissingGuard guard{db::surreal::host_unreadable_library_name, db::surreal::host_unreadable_places(),
                                   std::string(kOthers) + "the database host, and with it what the app keeps in its "
                                                          "database"};
    name_files(guard);
    missing.push_back(std::move(guard));
  }
  auto notice = shell::gtk::missing_guards_notice(missing);
  if (!notice) return {};
  return {std::move(*notice)};
}

}  // namespace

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

  // The start notices each start a program or two to look at this machine: they are made while
  // the context is built, which takes longer.
  auto guard_notices = std::async(std::launch::async, missing_guard_notices);
  // Where nothing can hold what a model's command moves out of its group, the page says so.
  auto uncontained = std::async(std::launch::async, process::uncontained_calls_notice);
  // Where the guardian cannot run, nothing ends them once the app is killed: the page says so too.
  auto unguarded = std::async(std::launch::async, process::unguarded_children_notice);
  auto context = build_context_on_thread(config::generate_context);
  if (!context) fatal_stop(context.error());

  auto options = shell::gtk::WindowShellOptions::from_process_arguments();
  options.page_notices = guard_notices.get();
  if (auto notice = uncontained.get()) options.page_notices.push_back(std::move(*notice));
  if (auto notice = unguarded.get()) options.page_notices.push_back(std::move(*notice));
  auto status = shell::gtk::run_window_app(std::move(builder), std::move(*context), std::move(options));
  stop_services();
  if (!status) fatal_stop("error while running Kestrune: " + status.error());
  return *status;
}

}  // namespace kestrune::app
