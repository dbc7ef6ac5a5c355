// libcurl, loaded when it is first used rather than when the process starts.
//
// The distribution's libcurl brings some thirty libraries with it (TLS, SSH, LDAP, Kerberos, IDN,
// RTMP with GnuTLS...), and mapping and relocating them is most of what a short-lived process of
// ours spends before main: about 10 ms of a 15 ms start. A process that never makes a request
// (a one-shot command, a tool, the app until its first request) should not pay that. So the
// program does not link libcurl: these definitions of the functions it calls take their place,
// open "libcurl.so.4" once on the first call and pass each call on to the library's own
// function. The ABI is the one the SONAME names, as with ordinary linking.
//
// When the library cannot be opened (the reason is logged once), the initialising calls fail as
// libcurl reports failures (CURLE_FAILED_INIT, a null handle), so no other call is reached.
//
// The variadic setters read their one argument as libcurl itself does: by the type range of the
// option number (CURLOPTTYPE_*) or by the option (CURLSHOPT_*); getinfo's is always a pointer.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

#include <spdlog/spdlog.h>

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

void* library() {
  static void* const handle = [] {
    void* opened = ::dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!opened) {
      const char* why = ::dlerror();
      spdlog::error("Failed to load {}: {}", kLibrary, why ? why : "unknown error");
    }
    return opened;
  }();
  return handle;
}

void* symbol(const char* name) {
  void* lib = library();
  if (!lib) return nullptr;
  void* found = ::dlsym(lib, name);
  if (!found) spdlog::error("{} has no {}", kLibrary, name);
  return found;
}

// The type of the first parameter of a function: curl_url_get's handle became const in later
// releases, and the definition below has to match the header it is built with.
template <class>
struct FirstParameter;
template <class R, class A, class... Rest>
struct FirstParameter<R (*)(A, Rest...)> {
  using type = A;
};

}  // namespace

// The library's own `name`, looked up once.
#define KESTRUNE_CURL_REAL(name) \
  static const auto real = reinterpret_cast<decltype(&::name)>(symbol(#name))

extern "C" {

CURLcode curl_global_init(long flags) {
  KESTRUNE_CURL_REAL(curl_global_init);
  return real ? real(flags) : CURLE_FAILED_INIT;
}

// Easy handles.

CURL* curl_easy_init(void) {
  KESTRUNE_CURL_REAL(curl_easy_init);
  return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
  KESTRUNE_CURL_REAL(curl_easy_cleanup);
  if (real) real(curl);
}

void curl_easy_reset(CURL* curl) {
  KESTRUNE_CURL_REAL(curl_easy_reset);
  if (real) real(curl);
}

CURLcode curl_easy_perform(CURL* curl) {
  KESTRUNE_CURL_REAL(curl_easy_perform);
  return real ? real(curl) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  KESTRUNE_CURL_REAL(curl_easy_setopt);
  if (!real) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode result = CURLE_UNKNOWN_OPTION;
  const int type = static_cast<int>(option) / 10000 * 10000;
  if (type == CURLOPTTYPE_LONG) {
    result = real(curl, option, va_arg(args, long));
  } else if (type == CURLOPTTYPE_OBJECTPOINT) {
    result = real(curl, option, va_arg(args, void*));
  } else if (type == CURLOPTTYPE_FUNCTIONPOINT) {
    result = real(curl, option, va_arg(args, void (*)(void)));
  } else if (type == CURLOPTTYPE_OFF_T) {
    result = real(curl, option, va_arg(args, curl_off_t));
  } else if (type == CURLOPTTYPE_BLOB) {
    result = real(curl, option, va_arg(args, struct curl_blob*));
  }
  va_end(args);
  return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  KESTRUNE_CURL_REAL(curl_easy_getinfo);
  if (!real) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return real(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
  KESTRUNE_CURL_REAL(curl_easy_strerror);
  return real ? real(code) : "libcurl could not be loaded";
}

// Multi handles.

CURLM* curl_multi_init(void) {
  KESTRUNE_CURL_REAL(curl_multi_init);
  return real ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  KESTRUNE_CURL_REAL(curl_multi_cleanup);
  return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  KESTRUNE_CURL_REAL(curl_multi_add_handle);
  return real ? real(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  KESTRUNE_CURL_REAL(curl_multi_remove_handle);
  return real ? real(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  KESTRUNE_CURL_REAL(curl_multi_perform);
  return real ? real(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms,
                          int* ret) {
  KESTRUNE_CURL_REAL(curl_multi_poll);
  return real ? real(multi, extra_fds, extra_nfds, timeout_ms, ret) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
  KESTRUNE_CURL_REAL(curl_multi_wakeup);
  return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  KESTRUNE_CURL_REAL(curl_multi_info_read);
  if (!real) {
    *left = 0;
    return nullptr;
  }
  return real(multi, left);
}

const char* curl_multi_strerror(CURLMcode code) {
  KESTRUNE_CURL_REAL(curl_multi_strerror);
  return real ? real(code) : "libcurl could not be loaded";
}

// Share handles.

CURLSH* curl_share_init(void) {
  KESTRUNE_CURL_REAL(curl_share_init);
  return real ? real() : nullptr;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  KESTRUNE_CURL_REAL(curl_share_cleanup);
  return real ? real(share) : CURLSHE_INVALID;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  KESTRUNE_CURL_REAL(curl_share_setopt);
  if (!real) return CURLSHE_INVALID;
  va_list args;
  va_start(args, option);
  CURLSHcode result = CURLSHE_BAD_OPTION;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE: result = real(share, option, va_arg(args, int)); break;
    case CURLSHOPT_LOCKFUNC: result = real(share, option, va_arg(args, curl_lock_function)); break;
    case CURLSHOPT_UNLOCKFUNC: result = real(share, option, va_arg(args, curl_unlock_function)); break;
    case CURLSHOPT_USERDATA: result = real(share, option, va_arg(args, void*)); break;
    default: break;
  }
  va_end(args);
  return result;
}

// Lists, strings, URLs and MIME parts.

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  KESTRUNE_CURL_REAL(curl_slist_append);
  return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  KESTRUNE_CURL_REAL(curl_slist_free_all);
  if (real) real(list);
}

void curl_free(void* p) {
  KESTRUNE_CURL_REAL(curl_free);
  if (real) real(p);
}

CURLU* curl_url(void) {
  KESTRUNE_CURL_REAL(curl_url);
  return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  KESTRUNE_CURL_REAL(curl_url_cleanup);
  if (real) real(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
  KESTRUNE_CURL_REAL(curl_url_set);
  return real ? real(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_get(FirstParameter<decltype(&::curl_url_get)>::type url, CURLUPart part, char** content, unsigned int flags) {
  KESTRUNE_CURL_REAL(curl_url_get);
  return real ? real(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

const char* curl_url_strerror(CURLUcode code) {
  KESTRUNE_CURL_REAL(curl_url_strerror);
  return real ? real(code) : "libcurl could not be loaded";
}

curl_mime* curl_mime_init(CURL* easy) {
  KESTRUNE_CURL_REAL(curl_mime_init);
  return real ? real(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime) {
  KESTRUNE_CURL_REAL(curl_mime_free);
  if (real) real(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
  KESTRUNE_CURL_REAL(curl_mime_addpart);
  return real ? real(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name) {
  KESTRUNE_CURL_REAL(curl_mime_name);
  return real ? real(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* part, const char* filename) {
  KESTRUNE_CURL_REAL(curl_mime_filename);
  return real ? real(part, filename) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* mimetype) {
  KESTRUNE_CURL_REAL(curl_mime_type);
  return real ? real(part, mimetype) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data_cb(curl_mimepart* part, curl_off_t datasize, curl_read_callback readfunc,
                           curl_seek_callback seekfunc, curl_free_callback freefunc, void* arg) {
  KESTRUNE_CURL_REAL(curl_mime_data_cb);
  return real ? real(part, datasize, readfunc, seekfunc, freefunc, arg) : CURLE_FAILED_INIT;
}

}  // extern "C"
