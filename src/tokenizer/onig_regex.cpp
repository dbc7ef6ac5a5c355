/*
 * Finds every match of an Oniguruma pattern in UTF-8 text, with the library opened at run time
 * instead of linked. The table of its functions is filled on first use and shared by compiling,
 * searching and freeing. Compiling checks that table first, so a pattern object that came from a
 * successful compile implies the functions are there. Both the pattern and the searched text are
 * adapted before the library sees them.
 */
#include "tokenizer/onig_regex.h"

#include <dlfcn.h>
#include <oniguruma.h>

#include <mutex>
#include <optional>

#include "tokenizer/posix_classes.h"
#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

// The library also defines the POSIX regcomp/regexec/regfree; linked normally, those would take
// the place of the C library's for the whole process (every other user of POSIX regular
// expressions would get them). Loaded privately, only what we look up here is ours.
struct Oniguruma {
  decltype(&::onig_initialize) initialize = nullptr;
  decltype(&::onig_new) make = nullptr;
  decltype(&::onig_free) free = nullptr;
  decltype(&::onig_error_code_to_str) error_text = nullptr;
  decltype(&::onig_region_new) region_new = nullptr;
  decltype(&::onig_region_free) region_free = nullptr;
  decltype(&::onig_search) search = nullptr;
  OnigEncoding utf8 = nullptr;
  OnigSyntaxType* ruby = nullptr;
  // Empty when every symbol was found; otherwise the first thing that went wrong, and the function
  // pointers must not be called.
  std::string failure;
};

template <class T>
bool look_up(void* library, const char* name, T& into, std::string& failure) {
  into = reinterpret_cast<T>(::dlsym(library, name));
  // Only the first missing symbol is recorded, so later lookups cannot overwrite the message.
  if (!into && failure.empty()) failure = std::string("the regular expression library lacks ") + name;
  return into != nullptr;
}

const Oniguruma& oniguruma() {
  // A function-local static is initialized once, even with several threads arriving together, and
  // a failure to load is kept just like a success. The library handle is never closed, which keeps
  // the function pointers valid until the process ends.
  static const Oniguruma loaded = [] {
    Oniguruma onig;
    void* library = ::dlopen("libonig.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      onig.failure = std::string("cannot load the regular expression library: ") + (why ? why : "libonig.so.5");
      return onig;
    }
    look_up(library, "onig_initialize", onig.initialize, onig.failure);
    look_up(library, "onig_new", onig.make, onig.failure);
    look_up(library, "onig_free", onig.free, onig.failure);
    look_up(library, "onig_error_code_to_str", onig.error_text, onig.failure);
    look_up(library, "onig_region_new", onig.region_new, onig.failure);
    look_up(library, "onig_region_free", onig.region_free, onig.failure);
    look_up(library, "onig_search", onig.search, onig.failure);
    look_up(library, "OnigEncodingUTF8", onig.utf8, onig.failure);
    look_up(library, "OnigSyntaxRuby", onig.ruby, onig.failure);
    if (onig.failure.empty()) {
      OnigEncoding encodings[] = {onig.utf8};
      onig.initialize(encodings, 1);
    }
    return onig;
  }();
  return loaded;
}

// Needs `at` to be inside the text, as it reads that byte. The length comes from the lead byte
// alone (0xE2 gives 3) and is cut to the bytes left, so a character broken off at the end cannot
// carry the position past it.
std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - at);
}

}  // namespace

void OnigRegex::Deleter::operator()(void* regex) const { oniguruma().free(static_cast<regex_t*>(regex)); }

std::expected<OnigRegex, std::string> OnigRegex::compile(std::string_view pattern) {
  const Oniguruma& onig = oniguruma();
  if (!onig.failure.empty()) return std::unexpected(onig.failure);
  regex_t* regex = nullptr;
  OnigErrorInfo info{};
  const std::string read = with_library_posix_classes(pattern);
  const auto* begin = reinterpret_cast<const OnigUChar*>(read.data());
  const int status = onig.make(&regex, begin, begin + read.size(), ONIG_OPTION_NONE, onig.utf8, onig.ruby, &info);
  if (status != ONIG_NORMAL) {
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig.error_text(message, status, &info);
    return std::unexpected(reinterpret_cast<const char*>(message));
  }
  OnigRegex compiled;
  // Copies of an OnigRegex share this one compiled pattern; the last one to go frees it through
  // the library's own function.
  compiled.regex_ = std::shared_ptr<void>(regex, Deleter{});
  return compiled;
}

std::vector<std::pair<std::size_t, std::size_t>> OnigRegex::find_all(std::string_view original) const {
  // The system's Oniguruma has older character data than the format's library (see there).
  const auto shown = with_stand_ins_for_newer(original);
  const std::string_view text = shown ? std::string_view(*shown) : original;
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  auto* regex = static_cast<regex_t*>(regex_.get());
  const auto* start = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = start + text.size();
  const Oniguruma& onig = oniguruma();
  std::unique_ptr<OnigRegion, void (*)(OnigRegion*)> region(onig.region_new(),
                                                            [](OnigRegion* r) { oniguruma().region_free(r, 1); });
  // As the format's library iterates: an empty match where the last match ended is passed over
  // (the search moves on by one character), so "x*" on "axb" matches at 0, 1-2 and 3 only.
  std::size_t at = 0;
  std::optional<std::size_t> last_end;
  while (at <= text.size()) {
    // The text's real start is passed along with the later search position, so anchors and
    // look-behind still see what comes before `at`.
    const int found = onig.search(regex, start, end, start + at, end, region.get(), ONIG_OPTION_NONE);
    if (found < 0) break;
    const auto match_begin = static_cast<std::size_t>(region->beg[0]);
    const auto match_end = static_cast<std::size_t>(region->end[0]);
    if (match_end == match_begin && last_end == match_end) {
      // On "axb", "x*" first gives 0-0, and the repeated search at 0 finds it again, so `at`
      // becomes 1. Then 1-2 is kept, the empty match at 2 is passed over, and 3-3 is kept. At the
      // text's end the step of 1 is what ends the loop.
      at += at < text.size() ? utf8_length_at(text, at) : 1;
      continue;
    }
    matches.emplace_back(match_begin, match_end);
    at = match_end;
    last_end = match_end;
  }
  return matches;
}

}  // namespace kestrune::tokenizer
