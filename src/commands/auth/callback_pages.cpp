#include "commands/auth/callback_pages.h"

namespace kestrune::commands::auth {

std::string success_answer(std::string_view icon_url, std::string_view heading) {
  std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
      "<!DOCTYPE html><html><head><style>body{font-family:system-ui;display:flex;justify-content:center;"
      "align-items:center;height:100vh;margin:0;background:#0a0a0c;color:#fff;}.card{text-align:center;"
      "padding:2.5rem 3rem;background:#141417;border:1px solid rgba(255,255,255,0.06);border-radius:1.25rem;"
      "max-width:360px;}.logo{width:64px;height:64px;border-radius:16px;margin:0 auto 1.25rem;}h2{font-size:"
      "1.25rem;font-weight:700;margin:0 0 0.5rem;}p{color:#71717a;font-size:0.875rem;margin:0;}</style></head>"
      "<body><div class='card'><img class='logo' src='";
  answer.append(icon_url);
  answer.append("' alt='Kestrune'/><h2>");
  answer.append(heading);
  answer.append("</h2><p>You can close this window and return to the app.</p></div></body></html>");
  return answer;
}

}  // namespace kestrune::commands::auth
