#pragma once
// Tokens written to stand for one in docs and samples: "ghp_XXXXXXXX…", "glpat-xxxxxxxx…",
// "xoxb-your-bot-token". A pattern that knows a token's prefix and length matches them all the
// same; what follows the prefix tells them apart.

#include <string_view>

namespace kestrune::commands::cloudflare_pages {

// Whether `token` (a rule's whole match) stands for a token instead of being one: after a short
// prefix ("ghp_", "glpat-", "xoxb-", "sk_"), what is left is one character over and over, the
// separators "-", "_" and "." aside ("XXXX…", "xxxx-xxxx", "0000…"), or two or more words of
// letters joined by them, each word in one case, with no digit ("your-bot-token",
// "live_XXXXXXXX", "YOUR_TOKEN_HERE"). A real token's body is random: digits, mixed case.
bool is_placeholder_token(std::string_view token);

}  // namespace kestrune::commands::cloudflare_pages
