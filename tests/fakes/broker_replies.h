#pragma once
// Bodies in the broker's documented wire format (trading interface: account, positions, orders,
// assets, clock; market data: bars, latest stock and crypto quotes), for loopback fakes. Amounts
// in account, order and position replies are decimal texts, as the broker sends them.

#include <string>

namespace kestrune::fakes::broker {

inline std::string account(const std::string& cash = "1000", const std::string& equity = "1500",
                           const std::string& buying_power = "2000", const std::string& extra = "") {
  return R"({"id":"acc-1","account_number":"PA123","status":"ACTIVE","currency":"USD","cash":")" + cash +
         R"(","portfolio_value":")" + equity + R"(","buying_power":")" + buying_power + R"(","equity":")" + equity +
         R"(","last_equity":"1490.5","long_market_value":"500","short_market_value":"0","initial_margin":"250",)"
         R"("maintenance_margin":"150","daytrade_count":2,"pattern_day_trader":false)" +
         extra + "}";
}

inline std::string position(const std::string& symbol, const std::string& qty, const std::string& entry,
                            const std::string& current, const std::string& value, const std::string& pl,
                            const std::string& plpc) {
  return R"({"asset_id":"a1","symbol":")" + symbol + R"(","exchange":"NASDAQ","asset_class":"us_equity","qty":")" +
         qty + R"(","avg_entry_price":")" + entry + R"(","side":"long","market_value":")" + value +
         R"(","cost_basis":"0","unrealized_pl":")" + pl + R"(","unrealized_plpc":")" + plpc +
         R"(","current_price":")" + current + R"("})";
}

inline std::string order(const std::string& id, const std::string& symbol, const std::string& side,
                         const std::string& qty_json = R"("2")", const std::string& filled_qty = "0",
                         const std::string& filled_avg_price_json = "null", const std::string& status = "accepted") {
  return R"({"id":")" + id + R"(","client_order_id":"c1","created_at":"2026-01-02T15:04:05.123Z","symbol":")" +
         symbol + R"(","asset_class":"us_equity","qty":)" + qty_json + R"(,"filled_qty":")" + filled_qty +
         R"(","filled_avg_price":)" + filled_avg_price_json + R"(,"order_type":"market","type":"market","side":")" +
         side + R"(","time_in_force":"day","status":")" + status + R"("})";
}

inline std::string asset(const std::string& symbol, const std::string& name, const std::string& asset_class = "us_equity") {
  return R"({"id":"x","class":")" + asset_class + R"(","asset_class":")" + asset_class + R"(","exchange":"NASDAQ","symbol":")" +
         symbol + R"(","name":")" + name +
         R"(","status":"active","tradable":true,"marginable":true,"shortable":true,"easy_to_borrow":true,"fractionable":true})";
}

inline std::string clock(bool open = false) {
  return std::string(R"({"timestamp":"2026-01-02T10:00:00-05:00","is_open":)") + (open ? "true" : "false") +
         R"(,"next_open":"2026-01-05T09:30:00-05:00","next_close":"2026-01-02T16:00:00-05:00"})";
}

}  // namespace kestrune::fakes::broker
