#pragma once
// "os": facts about the machine: arch, exe_extension, family, hostname, locale, os_type,
// platform, version. Each answers a text ("locale" may answer null).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/plugin.h"

namespace kestrune::shell::plugins {

std::shared_ptr<Plugin> make_os_plugin();

// The locale of LC_ALL, LC_MESSAGES or LANG as a BCP 47 tag ("de_CH.UTF-8" → "de-CH");
// nothing for the portable "C"/"POSIX" locale or when none is set.
std::optional<std::string> bcp47_locale(std::string_view posix_locale);

// The processor family name of `uname -m` in its usual spelling ("amd64" → "x86_64").
std::string normalized_arch(std::string_view machine);

}  // namespace kestrune::shell::plugins
