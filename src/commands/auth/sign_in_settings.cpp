#include "commands/auth/sign_in_settings.h"

#include "base/utf8.h"
#include "state/maker_service.h"

#include "commands/auth/sign_in_defaults.h"  // generated from the build settings

namespace kestrune::commands::auth {

SignInSettings SignInSettings::from_environment() {
  const auto setting = [](const char* name, const char* built_in) {
    return base::utf8_env(name).value_or(built_in);
  };
  SignInSettings settings;
  settings.google_client_id = setting("KESTRUNE_GOOGLE_CLIENT_ID", KESTRUNE_GOOGLE_CLIENT_ID);
  settings.google_client_secret = setting("KESTRUNE_GOOGLE_CLIENT_SECRET", KESTRUNE_GOOGLE_CLIENT_SECRET);
  settings.apple_services_id = setting("KESTRUNE_APPLE_SERVICES_ID", KESTRUNE_APPLE_SERVICES_ID);
  // One origin for the service client, the billing reports and the sign-ins.
  settings.service_origin = state::maker_service_base_url();
  settings.site_origin = KESTRUNE_SITE_ORIGIN;
  return settings;
}

}  // namespace kestrune::commands::auth
