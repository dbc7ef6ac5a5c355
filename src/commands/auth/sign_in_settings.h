#pragma once
// What the sign-ins are configured with: the identifiers issued to the program by Google and
// Apple, the maker's service origin, the product's web site (for the icon on the success page)
// and the identity providers' addresses. The identifiers Google and Apple issued are settings:
// built-in defaults fixed at build time, each overridden by its environment variable.

#include <string>

namespace kestrune::commands::auth {

struct SignInSettings {
  std::string google_client_id;
  // Issued by Google for a desktop application and sent only to Google's token endpoint; it is
  // never logged or answered.
  std::string google_client_secret;
  std::string apple_services_id;
  std::string service_origin;  // scheme and host of the maker's service, no trailing slash
  std::string site_origin;     // scheme and host of the product's web site
  std::string google_authorize_url = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string google_token_url = "https://oauth2.googleapis.com/token";
  std::string apple_authorize_url = "https://appleid.apple.com/auth/authorize";

  // The built-in values; KESTRUNE_GOOGLE_CLIENT_ID, KESTRUNE_GOOGLE_CLIENT_SECRET and
  // KESTRUNE_APPLE_SERVICES_ID replace the issued identifiers when set.
  static SignInSettings from_environment();

  // The service origin followed by "/tai/v1".
  std::string sign_in_base() const { return service_origin + "/tai/v1"; }
  std::string icon_url() const { return site_origin + "/app-icon-160.webp"; }
};

}  // namespace kestrune::commands::auth
