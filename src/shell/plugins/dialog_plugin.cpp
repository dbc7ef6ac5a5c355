/*
 * Shows GTK message boxes and file choosers for plugin calls and answers each call from its
 * dialog's response signal. DialogPlugin::handle parses the arguments, moves the call and the
 * parsed request into a heap job and passes that job to the main context. A show function builds
 * the dialog there and connects the job to the response. The response handler takes the job back,
 * answers the call and disposes of the dialog, so a call stays open as long as its dialog does.
 */
#include "shell/plugins/dialog_plugin.h"

#include <gtk/gtk.h>

#include <spdlog/spdlog.h>

#include <filesystem>

#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

namespace fs = std::filesystem;

// Travels as a raw pointer from handle through show_message to on_message_response, which takes
// ownership and frees it.
struct MessageJob {
  Call call;
  MessageDialogRequest request;
};

struct FileJob {
  Call call;
  FileDialogRequest request;
};

// The window the dialog belongs to: the focused application window, else a visible one.
GtkWindow* parent_window() {
  // The list is ours to free, the windows in it are not. The type test leaves out popups such as
  // menus. With no visible window the result is null and the dialog opens without a parent.
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* chosen = nullptr;
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_visible(GTK_WIDGET(window))) {
      continue;
    }
    if (gtk_window_is_active(window)) {
      chosen = window;
      break;
    }
    if (!chosen) chosen = window;
  }
  g_list_free(windows);
  return chosen;
}

// Closing the box without a button gives a response other than ACCEPT, so ask and confirm answer
// false, while a plain message answers null however it was closed.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageJob> job(static_cast<MessageJob*>(data));
  bool accepted = response == GTK_RESPONSE_ACCEPT;
  if (job->request.buttons == MessageDialogRequest::Buttons::Ok) {
    answer_value(job->call, nullptr);
  } else {
    answer_value(job->call, accepted);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean show_message(gpointer data) {
  auto* job = static_cast<MessageJob*>(data);
  const auto& request = job->request;
  // Kind is tested before buttons: a confirm with kind "warning" gets the warning type, and only
  // an info request with two buttons becomes a question.
  GtkMessageType type = request.kind == MessageDialogRequest::Kind::Error     ? GTK_MESSAGE_ERROR
                        : request.kind == MessageDialogRequest::Kind::Warning ? GTK_MESSAGE_WARNING
                        : request.buttons == MessageDialogRequest::Buttons::Ok ? GTK_MESSAGE_INFO
                                                                               : GTK_MESSAGE_QUESTION;
  // The text goes in as the argument of "%s", since GTK reads this parameter as a printf format
  // and a message such as "50% done" would be misread.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type, GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (request.title) gtk_window_set_title(GTK_WINDOW(dialog), request.title->c_str());
  if (request.reject_label) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.reject_label->c_str(), GTK_RESPONSE_REJECT);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.accept_label.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), job);
  gtk_widget_show(dialog);
  return G_SOURCE_REMOVE;
}

// The native chooser is no widget: the reference taken at its creation keeps it alive after
// show_file_chooser returns, and the unref here gives it up. The answer is null on cancel, a list
// for multiple (even with one file), else a single path.
void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (job->request.multiple) {
      answer = nlohmann::json::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* item = names; item; item = item->next) {
        answer.push_back(static_cast<const char*>(item->data));
      }
      g_slist_free_full(names, g_free);
    } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      answer = name;
      g_free(name);
    }
  }
  answer_value(job->call, answer);
  g_object_unref(dialog);
}

// For a save to a new file "/home/me/report.pdf" this opens /home/me, if that folder exists, and
// fills in report.pdf; a bare "report.pdf" only fills in the name. For opening, a path that does
// not exist is ignored. The error_code overloads turn a failed lookup into false instead of an
// exception.
void apply_default_path(GtkFileChooser* chooser, const FileDialogRequest& request) {
  if (!request.default_path || request.default_path->empty()) return;
  fs::path path(*request.default_path);
  std::error_code error;
  if (fs::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
  } else if (request.save) {
    if (path.has_parent_path() && fs::is_directory(path.parent_path(), error)) {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else if (fs::exists(path, error)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

gboolean show_file_chooser(gpointer data) {
  auto* job = static_cast<FileJob*>(data);
  const auto& request = job->request;
  GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = request.title.value_or(request.save        ? "Save File"
                                             : request.directory ? "Choose Folder"
                                                                 : "Open File");
  // The native chooser goes through the desktop portal where one serves the session.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent_window(), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (request.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  } else {
    // Left out for a save, where GTK does not allow selecting several files.
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  }
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // "png" becomes "*.png", while "*" stays as it is, since "*.*" would leave out names without
      // a dot.
      gtk_file_filter_add_pattern(gtk_filter, extension == "*" ? "*" : ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  apply_default_path(chooser, request);
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), job);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  return G_SOURCE_REMOVE;
}

class DialogPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  bool handle(std::string_view command, Call& call) override {
    bool message = command == "message" || command == "ask" || command == "confirm";
    bool file = command == "open" || command == "save";
    if (!message && !file) return false;
    // GTK is set up by the window shell; without it there is nothing to show a dialog on.
    if (!gdk_display_get_default()) {
      answer_error(call, "dialogs need the application window, and there is no display");
      return true;
    }
    if (message) {
      auto request = parse_message_dialog(command, arguments(call));
      if (!request) return answer_error(call, request.error()), true;
      // Runs show_message at once if this thread can take the default main context, else queues it
      // there. Parsing comes before the move, because an error still needs the call to answer.
      g_main_context_invoke(nullptr, &show_message, new MessageJob{std::move(call), std::move(*request)});
    } else {
      auto request = parse_file_dialog(command, arguments(call));
      if (!request) return answer_error(call, request.error()), true;
      g_main_context_invoke(nullptr, &show_file_chooser, new FileJob{std::move(call), std::move(*request)});
    }
    return true;
  }
};

}  // namespace

std::shared_ptr<Plugin> make_dialog_plugin() { return std::make_shared<DialogPlugin>(); }

}  // namespace kestrune::shell::plugins
