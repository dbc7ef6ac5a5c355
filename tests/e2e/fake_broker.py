"""A loopback broker speaking the trading interface the trading page uses: the account, positions,
open orders, the clock and assets, placing an order and cancelling it. Orders live in memory."""

import http.server
import json
import threading

from loopback_fake import LoopbackFake

ACCOUNT = {
    "id": "e2e-account", "account_number": "PA0E2E", "status": "ACTIVE", "currency": "USD",
    "cash": "10000", "portfolio_value": "10000", "buying_power": "20000", "equity": "10000",
    "last_equity": "10000", "long_market_value": "0", "short_market_value": "0", "initial_margin": "0",
    "maintenance_margin": "0", "daytrade_count": 0, "pattern_day_trader": False,
}
CLOCK = {"timestamp": "2026-01-02T10:00:00-05:00", "is_open": True,
         "next_open": "2026-01-05T09:30:00-05:00", "next_close": "2026-01-02T16:00:00-05:00"}
ASSETS = [{"id": "a1", "class": "us_equity", "asset_class": "us_equity", "exchange": "NASDAQ", "symbol": "AAPL",
           "name": "Apple Inc. Common Stock", "status": "active", "tradable": True, "marginable": True,
           "shortable": True, "easy_to_borrow": True, "fractionable": True}]


class FakeBroker(LoopbackFake):
    def __enter__(self):
        broker = self
        self.orders = []
        self.placed = []  # the bodies received, in order
        self.cancelled = []
        self.lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self, status, value=None):
                body = b"" if value is None else json.dumps(value).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?")[0]
                with broker.lock:
                    answers = {"/v2/account": ACCOUNT, "/v2/positions": [], "/v2/orders": list(broker.orders),
                               "/v2/clock": CLOCK, "/v2/assets": ASSETS}
                    if path in answers:
                        self.answer(200, answers[path])
                    else:
                        self.answer(404, {"message": "not found"})

            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))) or b"{}")
                with broker.lock:
                    broker.placed.append(body)
                    order = {"id": f"e2e-order-{len(broker.placed)}", "client_order_id": "c",
                             "created_at": "2026-01-02T15:04:05Z", "symbol": body.get("symbol"),
                             "qty": body.get("qty"), "filled_qty": "0", "filled_avg_price": None,
                             "type": body.get("type"), "side": body.get("side"),
                             "time_in_force": body.get("time_in_force"), "status": "accepted"}
                    broker.orders.append(order)
                self.answer(200, order)

            def do_DELETE(self):
                order_id = self.path.rsplit("/", 1)[-1]
                with broker.lock:
                    known = any(order["id"] == order_id for order in broker.orders)
                    broker.orders = [order for order in broker.orders if order["id"] != order_id]
                    if known:
                        broker.cancelled.append(order_id)
                if known:
                    self.answer(204)
                else:
                    self.answer(404, {"message": "order not found"})

            def log_message(self, *args):
                pass

        self.serve(Handler)
        return self
