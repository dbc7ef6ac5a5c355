/*
 * Answers the web view's requests for the app scheme with assets looked up by path. handle_request
 * resolves the path and hands the lookup to a worker, which posts the finished Response back to
 * the main thread, where finish turns it into WebKit's reply. The request is kept alive by an
 * extra reference over that round trip, and the asset source by a shared pointer copied into the
 * task.
 */
#include "shell/gtk/asset_scheme.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <exception>
#include <optional>
#include <string>

#include "runtime/task_pool.h"
#include "shell/gtk/main_thread.h"

namespace kestrune::shell::gtk {
namespace {

// Owned by the scheme registration, whose destroy callback deletes it. Workers copy `assets` and
// do not touch this object.
struct SchemeState {
  std::shared_ptr<const AssetSource> assets;
  std::atomic<bool> served_first{false};
};

struct Response {
  int status = 200;
  std::string body;
  std::string mime_type;
  std::optional<std::string> content_security_policy;
};

Response not_found() { return Response{404, "not found", "text/plain", std::nullopt}; }

void finish(WebKitURISchemeRequest* request, Response response) {
  // The body moves to the heap so that the GBytes can use its buffer without a copy. The string is
  // deleted by the free function when the last reference to the bytes goes.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply, response.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.mime_type.c_str());
  if (response.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  // These drop only the local references; the reply holds the stream and the stream holds the
  // bytes for as long as WebKit still reads them.
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The asset path a request names, or nothing when it is not a request for our page.
std::optional<std::string> asset_path(WebKitURISchemeRequest* request) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> path;
  const char* host = g_uri_get_host(uri);
  if (host && std::string_view(host) == "localhost") {
    if (char* decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr)) {
      path = decoded;
      g_free(decoded);
    }
  }
  g_uri_unref(uri);
  // The bare origin, with or without its slash, means the start page. Only the path is read, so a
  // query does not affect which asset is found.
  if (path && (path->empty() || *path == "/")) path = "/index.html";
  return path;
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<SchemeState*>(data);
  std::optional<std::string> path = asset_path(request);
  // Answered within the callback, so no extra reference to the request is needed.
  if (!path) return finish(request, not_found());
  // exchange returns the old value, so just the first request is logged.
  if (!state->served_first.exchange(true)) {
    spdlog::info("[shell] first page request: {}", *path);
  }
  // Decoding a large asset takes a while: do it on a worker, answer from the main thread.
  g_object_ref(request);
  runtime::spawn(
      [assets = state->assets, request, path = std::move(*path)] {
        // Stays the answer when there is no asset source or the source has nothing under this
        // path.
        Response response = not_found();
        try {
          if (auto asset = assets ? assets->get(path) : std::nullopt) {
            response = Response{200, std::move(asset->bytes), std::move(asset->mime_type),
                                std::move(asset->content_security_policy)};
          }
        } catch (const std::exception& error) {
          // A failed read still produces a response, since the page's request would otherwise stay
          // unanswered.
          spdlog::error("[shell] asset {} could not be read: {}", path, error.what());
          response = Response{500, "asset could not be read", "text/plain", std::nullopt};
        }
        // The lambda is mutable so that the body can be moved out of its capture instead of
        // copied.
        run_on_main([request, response = std::move(response)]() mutable {
          finish(request, std::move(response));
          // Releases the reference taken before the task was spawned, and only after the request
          // has been answered.
          g_object_unref(request);
        });
      },
      "serve asset");
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context,
                           std::shared_ptr<const AssetSource> assets) {
  // The constant is a string_view; the C functions need a null-terminated string.
  const std::string scheme(kAppScheme);
  auto* state = new SchemeState{std::move(assets)};
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(), handle_request, state,
      [](gpointer data) { delete static_cast<SchemeState*>(data); });
  // A secure context, like https, so the page may use the clipboard, media and crypto APIs.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// "index.html" and "/index.html" give the same address, because leading slashes are removed before
// one is added. An empty setting gives the origin and a slash, which asset_path maps to the start
// page.
std::string window_address(std::string_view url) {
  if (url.find("://") != std::string_view::npos) return std::string(url);
  while (url.starts_with('/')) url.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(url);
}

}  // namespace kestrune::shell::gtk
