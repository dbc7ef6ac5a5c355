/*
 * Checks how a sign-in service's JSON answer becomes an AccountSession. The text is first decoded
 * into the Google or Apple answer record, where wrong types and repeated members fail;
 * from_proxy_response then fills in defaults, formats the credit or turns an error member into a
 * failure. Several expectations compare the session's whole JSON text, so member names, order and
 * nulls are held fixed too.
 */
#include "commands/auth/account_session.h"

#include <gtest/gtest.h>

namespace kestrune::commands::auth {
namespace {

// Keeps the two failures apart: a decoding error gets the prefix "decode: ", while a refusal by
// the service comes through unchanged.
std::expected<AccountSession, std::string> session_of(const std::string& answer) {
  auto decoded = records::from_text<ProxyGoogleAuthResponse>(answer);
  if (!decoded) return std::unexpected("decode: " + decoded.error());
  return AccountSession::from_proxy_response(*decoded);
}

TEST(AccountSession, EmptyAnswerGivesTheDefaults) {
  auto session = session_of("{}");
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(records::to_text(*session),
            R"({"sessionToken":"","email":"","keyPrefix":null,"apiKey":null,"plan":"free","creditUsd":"0.00",)"
            R"("subscriptionStatus":"none","isNewUser":false})");
}

TEST(AccountSession, MembersAndTheirFallbacks) {
  // session_token wins over token, and refresh_token does not reach the session.
  auto full = session_of(
      R"({"session_token":"st","token":"t","email":"a@b.c","key_prefix":"tai_ab","api_key":"tai_abcdef",)"
      R"("plan":"pro","credit_usd":12.5,"subscription_status":"active","is_new_user":true,"refresh_token":"x"})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(records::to_text(*full),
            R"({"sessionToken":"st","email":"a@b.c","keyPrefix":"tai_ab","apiKey":"tai_abcdef","plan":"pro",)"
            R"("creditUsd":"12.50","subscriptionStatus":"active","isNewUser":true})");
  EXPECT_EQ(session_of(R"({"token":"t"})")->session_token, "t");
  // An explicit null falls back like an absent member.
  EXPECT_EQ(session_of(R"({"is_new_user":null,"plan":null})")->plan, "free");

  // An error member refuses the sign-in even though a session token and a key came with it.
  auto refused = session_of(R"({"error":"account suspended","api_key":"tai_x","session_token":"s"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Authentication failed: account suspended");
}

TEST(AccountSession, CreditIsFormattedFromNumbersAndKeptFromText) {
  // Numbers get two decimals from their binary value: 0.125 is an exact tie and goes to the even
  // 0.12, 2.675 is stored slightly below itself and gives 2.67, and 9007199254740993 has no double
  // of its own, so its even neighbour appears. Text is kept as it is, and other JSON types give
  // 0.00.
  const std::pair<std::string, std::string> cases[] = {
      {"5", "5.00"},          {"12.5", "12.50"},   {"-3", "-3.00"},   {"0.125", "0.12"},
      {"2.675", "2.67"},      {"\"7.5\"", "7.5"},  {"\"abc\"", "abc"}, {"true", "0.00"},
      {"[1]", "0.00"},        {"{}", "0.00"},      {"null", "0.00"},   {"9007199254740993", "9007199254740992.00"},
  };
  for (const auto& [value, expected] : cases) {
    auto session = session_of(R"({"credit_usd":)" + value + "}");
    ASSERT_TRUE(session) << value;
    EXPECT_EQ(session->credit_usd, expected) << value;
  }
}

TEST(AccountSession, AnswersOfTheWrongShapeDoNotDecode) {
  // In turn: a number for a text, a repeated member, an array for the record, a text for a flag.
  for (const char* answer : {R"({"email":5})", R"({"email":"a","email":"b"})", R"([])", R"({"is_new_user":"yes"})"}) {
    EXPECT_FALSE(records::from_text<ProxyGoogleAuthResponse>(answer)) << answer;
    EXPECT_FALSE(records::from_text<ProxyAppleAuthResponse>(answer)) << answer;
  }
  auto google = records::from_text<GoogleTokenResponse>(
      R"({"access_token":"a","id_token":"i","refresh_token":"r","expires_in":3599,"error":null})");
  ASSERT_TRUE(google) << google.error();
  EXPECT_EQ(google->id_token, "i");
  EXPECT_FALSE(google->error);
}

// The two answers share their fields and rules but each names itself in its errors.
TEST(AccountSession, EachServiceAnswerNamesItsOwnRecord) {
  struct Case {
    const char* answer;
    std::string google_error;
    std::string apple_error;
  };
  // An array is taken as the members by position, so one entry fails on its length rather than its
  // type.
  const Case cases[] = {
      {R"("ok")", "invalid type: string \"ok\", expected struct ProxyGoogleAuthResponse",
       "invalid type: string \"ok\", expected struct ProxyAppleAuthResponse"},
      {R"(["st"])", "invalid length 1, expected struct ProxyGoogleAuthResponse with 10 elements",
       "invalid length 1, expected struct ProxyAppleAuthResponse with 10 elements"},
  };
  for (const auto& c : cases) {
    const auto value = nlohmann::json::parse(c.answer);
    EXPECT_EQ(records::from_json<ProxyGoogleAuthResponse>(value).error(), c.google_error);
    EXPECT_EQ(records::from_json<ProxyAppleAuthResponse>(value).error(), c.apple_error);
  }
  // The fallbacks match Google's: token fills the session token, and the credit text 3 gains no
  // decimals.
  auto apple = records::from_text<ProxyAppleAuthResponse>(R"({"token":"t","credit_usd":"3","is_new_user":true})");
  ASSERT_TRUE(apple) << apple.error();
  auto session = AccountSession::from_proxy_response(*apple);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(records::to_text(*session),
            R"({"sessionToken":"t","email":"","keyPrefix":null,"apiKey":null,"plan":"free","creditUsd":"3",)"
            R"("subscriptionStatus":"none","isNewUser":true})");
}

}  // namespace
}  // namespace kestrune::commands::auth
