// The eight plugins. Two differ from the standard form: the opener carries the rule
// "allow-default-urls" with its link scope, and "visionml" has no default group.

#include "config/manifests.h"
#include "config/url_scope.h"

namespace kestrune::config {

void add_plugin_manifests(ManifestMap& map) {
  using Members = std::vector<std::string_view>;

  map.insert_or_assign("deep-link",
                       standard_manifest({"get_current", "is_registered", "register", "unregister"},
                                         Members{"allow-get-current"}));

  map.insert_or_assign("dialog",
                       standard_manifest({"ask", "confirm", "message", "open", "save"},
                                         Members{"allow-ask", "allow-confirm", "allow-message",
                                                 "allow-save", "allow-open"}));

  ServiceManifest opener = standard_manifest(
      {"open_path", "open_url", "reveal_item_in_dir"},
      Members{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
  PermissionRule default_urls;
  default_urls.identifier = "allow-default-urls";
  default_urls.allowed_scope = default_url_scope();
  opener.rules.insert_or_assign(default_urls.identifier, std::move(default_urls));
  map.insert_or_assign("opener", std::move(opener));

  map.insert_or_assign(
      "os", standard_manifest({"arch", "exe_extension", "family", "hostname", "locale", "os_type",
                               "platform", "version"},
                              Members{"allow-arch", "allow-exe-extension", "allow-family",
                                      "allow-locale", "allow-os-type", "allow-platform",
                                      "allow-version"}));

  map.insert_or_assign("process", standard_manifest({"exit", "restart"},
                                                    Members{"allow-exit", "allow-restart"}));

  map.insert_or_assign(
      "store",
      standard_manifest({"clear", "delete", "entries", "get", "get_store", "has", "keys", "length",
                         "load", "reload", "reset", "save", "set", "values"},
                        Members{"allow-load", "allow-get-store", "allow-set", "allow-get",
                                "allow-has", "allow-delete", "allow-clear", "allow-reset",
                                "allow-keys", "allow-values", "allow-entries", "allow-length",
                                "allow-reload", "allow-save"}));

  map.insert_or_assign("updater",
                       standard_manifest({"check", "download", "download_and_install", "install"},
                                         Members{"allow-check", "allow-download", "allow-install",
                                                 "allow-download-and-install"}));

  map.insert_or_assign("visionml", standard_manifest({"removeBg"}, std::nullopt));
}

}  // namespace kestrune::config
