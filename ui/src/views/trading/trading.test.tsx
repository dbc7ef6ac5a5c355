// @vitest-environment happy-dom
// The trading page against a stand-in for the native trading commands: the account it shows, the
// order the ticket sends, cancelling, and the second click that going live asks for.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { AccountInfo, OrderInfo } from '../../generated/commands';
import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { TradingPanel } from './panel';

let native: NativeStandIn;
let paper: boolean;
let open: OrderInfo[];

const account = (): AccountInfo => ({
  accountId: 'acc', status: 'ACTIVE', currency: 'USD', cash: 1000, portfolioValue: 1500, buyingPower: 2000,
  equity: 1500, lastEquity: 1490, longMarketValue: 500, shortMarketValue: 0, initialMargin: 0,
  maintenanceMargin: 0, daytradeCount: 1, patternDayTrader: false, isPaper: paper,
});
const order = (id: string): OrderInfo => ({
  orderId: id, symbol: 'AAPL', side: 'buy', qty: '2', status: 'accepted', filledQty: '0', filledAvgPrice: null,
  createdAt: '2026-01-02T15:04:05Z',
});

beforeEach(() => {
  native = new NativeStandIn();
  paper = true;
  open = [];
  native.answers
    .set('trading_get_account', account)
    .set('trading_get_positions', () => [])
    .set('trading_get_open_orders', () => open)
    .set('trading_market_clock', () => ({ timestamp: 't', isOpen: false, nextOpen: 'Mon 09:30', nextClose: 'Fri 16:00' }))
    .set('trading_submit_order', () => {
      open = [order('o-1')];
      return order('o-1');
    })
    .set('trading_cancel_order', () => {
      open = [];
      return null;
    })
    .set('trading_set_mode', (args) => {
      paper = args.paper;
      return paper ? 'Switched to PAPER trading mode' : 'Switched to LIVE trading mode — real money!';
    });
  mount(native);
});

afterEach(unmount);

describe('trading', () => {
  it('places a limit order as the ticket says, lists it and cancels it', async () => {
    await show(<TradingPanel />);
    expect(find('[data-trading-account]').textContent).toContain('Cash$1000.00');
    expect(find('[data-market-clock]').textContent).toContain('Market closed');
    expect(find('[data-panel="trading-ticket"] legend').textContent).toBe('Order ticket · PAPER');

    await type('#ticket-symbol', 'AAPL');
    await type('#ticket-type', 'limit');
    await type('#ticket-amount', '2');
    await type('#ticket-limit', '180.25');
    await type('#ticket-tif', 'gtc');
    await click(button('Place paper order'));
    expect(native.sent('trading_submit_order')).toEqual([
      { symbol: 'AAPL', side: 'buy', qty: 2, notional: null, orderType: 'limit', limitPrice: 180.25, timeInForce: 'gtc' },
    ]);
    expect(find('[data-order-placed]').textContent).toContain('accepted (o-1)');
    expect(find('[data-order-id="o-1"]').textContent).toContain('AAPL');

    await click(button('Cancel', find('[data-order-id="o-1"]')));
    expect(native.sent('trading_cancel_order')).toEqual([{ orderId: 'o-1' }]);
    expect(root.querySelector('[data-order-id]')).toBeNull();
  });

  it('goes live only after the second click and says so on the ticket', async () => {
    await show(<TradingPanel />);
    await click(button('Switch to live trading…'));
    expect(native.sent('trading_set_mode')).toEqual([]);
    await click(button('Stay on paper'));
    await click(button('Switch to live trading…'));
    await click(button('Yes, switch to live'));
    expect(native.sent('trading_set_mode')).toEqual([{ paper: false }]);
    expect(find('[data-trading-mode]').dataset.tradingMode).toBe('live');
    expect(find('[data-panel="trading-ticket"] legend').textContent).toBe('Order ticket · LIVE');
    await click(button('Switch to paper trading'));
    expect(native.sent('trading_set_mode')).toEqual([{ paper: false }, { paper: true }]);
  });

  it('reads the price cache file, refreshes prices and marks stale ones', async () => {
    let refreshed = false;
    native.answers
      .set('initialize_price_cache', () => 'Loaded 1 cached prices from disk')
      .set('get_price_feed_status', () => (refreshed ? 'live' : 'cached'))
      .set('get_cached_price_info', (args) =>
        args.symbol === 'BTC' ? { symbol: 'BTC', priceUsd: 43000.5, change24h: -1.5, isStale: !refreshed, ageSecs: refreshed ? 0 : 900 }
          : null)
      .set('refresh_all_prices', () => {
        refreshed = true;
        return { BTC: 43000.5 };
      })
      .set('get_price_history', () => [{ timestamp: 1, price: 1 }, { timestamp: 2, price: 3 }]);
    await show(<TradingPanel />);
    expect(native.sent('initialize_price_cache')).toHaveLength(1);
    expect(find('[data-price-feed]').textContent).toBe('Feed: cached');
    expect(find('[data-price="BTC"]').textContent).toContain('(stale)');
    await click(button('Refresh prices'));
    expect(find('[data-price-feed]').textContent).toBe('Feed: live');
    expect(find('[data-price="BTC"]').textContent).toBe('BTC$43000.50-1.50%0 s');
    await type('#history-days', '7');
    await click(button('Show history'));
    expect(native.sent('get_price_history')).toEqual([{ symbol: 'BTC', days: '7' }]);
    expect(find('[data-price-history] figcaption').textContent).toContain('2 points');
  });

  it('looks up the cached price of any ticker and says when the cache holds none', async () => {
    native.answers
      .set('initialize_price_cache', () => 'Loaded 0 cached prices from disk')
      .set('get_price_feed_status', () => 'offline')
      .set('get_cached_price', (args) => (args.symbol === 'PEPE' ? 0.0123 : 0));
    await show(<TradingPanel />);
    await type('#price-lookup', ' PEPE ');
    await click(button('Cached price'));
    expect(native.sent('get_cached_price')).toEqual([{ symbol: 'PEPE' }]);
    expect(find('[data-price-lookup]').textContent).toBe('PEPE: $0.01');
    await type('#price-lookup', 'NOPE');
    await click(button('Cached price'));
    expect(find('[data-price-lookup]').textContent).toBe('No cached price for NOPE.');
  });

  it('shows the broker error text when the account cannot be read', async () => {
    native.answers.set('trading_get_account', () => Promise.reject('Alpaca API key not configured'));
    await show(<TradingPanel />);
    expect(find('[data-panel="trading-account"]').textContent).toContain('Alpaca API key not configured');
  });
});
