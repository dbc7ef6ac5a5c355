"""Writes ROOT/v2/stocks/AAPL/bars: 10,000 one-minute bars in the market-data interface's form,
for a static file server to answer every bars request with."""
import json
import os
import sys

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
bars = []
for i in range(count):
    price = 180 + (i % 97) * 0.37
    bars.append({"t": f"2024-01-02T{(i // 60) % 24:02d}:{i % 60:02d}:00Z", "o": round(price, 2),
                 "h": round(price + 0.5, 2), "l": round(price - 0.5, 2), "c": round(price + 0.1, 2),
                 "v": 1000 + i, "n": 10 + i % 7, "vw": round(price + 0.05, 4)})
folder = os.path.join(root, "v2", "stocks", "AAPL")
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "bars"), "w") as out:
    json.dump({"bars": {"AAPL": bars}, "next_page_token": None}, out, separators=(",", ":"))
