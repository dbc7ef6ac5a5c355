#include "shell/gtk/main_thread.h"

#include <glib.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <exception>
#include <thread>

namespace kestrune::shell::gtk {
namespace {

using Work = std::move_only_function<void()>;

std::atomic<std::thread::id> main_thread_id;

void run_guarded(Work& work) {
  // Nothing may unwind through the C main loop.
  try {
    work();
  } catch (const std::exception& error) {
    spdlog::error("[shell] main-thread task failed: {}", error.what());
  } catch (...) {
    spdlog::error("[shell] main-thread task failed");
  }
}

gboolean run_queued(gpointer data) {
  run_guarded(*static_cast<Work*>(data));
  return G_SOURCE_REMOVE;
}

void free_queued(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

void adopt_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void run_on_main(std::move_only_function<void()> work) {
  if (on_main_thread()) return run_guarded(work);
  // An idle source rather than g_main_context_invoke: that one would run the work on this
  // thread whenever the main loop is not running at that moment.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_queued, new Work(std::move(work)), free_queued);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace kestrune::shell::gtk
