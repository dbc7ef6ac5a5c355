// @vitest-environment happy-dom
// The trading page against a stand-in for the native trading commands: the account it shows, the
// order the ticket sends, cancelling, and the second click that going live asks for.
import { readableDate } from '../../controls/dates';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { AccountInfo, OrderInfo } from '../../generated/commands';
import { NativeStandIn, button, click, find, keyStatus, mount, root, show, type, unmount } from '../../test_support/page_harness';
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
    .set('get_api_key_status', () => keyStatus({ alpaca: true, alpaca_secret: true }))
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
    expect(find('[data-trading-account]').textContent).toContain('Cash$1,000.00');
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
    // The order's time in the one readable form, not as the broker wrote it.
    expect(find('[data-order-id="o-1"]').textContent).toContain(readableDate('2026-01-02T15:04:05Z'));
    expect(find('[data-order-id="o-1"]').textContent).not.toContain('2026-01-02T');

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
    expect(find('[data-price="BTC"]').textContent).toBe('BTC$43,000.50-1.50%0 s');
    await type('#history-days', '7');
    await click(button('Show history'));
    expect(native.sent('get_price_history')).toEqual([{ symbol: 'BTC', days: '7' }]);
    expect(find('[data-price-history] figcaption').textContent).toContain('2 points');
  });

  it('verifies the keys and looks a ticker up in the price cache', async () => {
    native.answers
      .set('trading_verify_credentials', account)
      .set('initialize_price_cache', () => '')
      .set('get_price_feed_status', () => 'cached')
      .set('get_cached_price_info', () => null)
      .set('get_cached_price', (args) => (args.symbol === 'ETH' ? 2500.25 : 0));
    await show(<TradingPanel />);
    await click(button('Verify credentials'));
    expect(native.sent('trading_verify_credentials')).toHaveLength(1);
    expect(find('[data-trading-verified]').textContent).toBe('The keys work: paper account ACTIVE.');
    await type('#price-lookup', ' eth ');
    await click(button('Cached price'));
    expect(native.sent('get_cached_price')).toEqual([{ symbol: 'ETH' }]);
    expect(find('[data-price-lookup]').textContent).toBe('ETH: $2500.25');
    await type('#price-lookup', 'zzz');
    await click(button('Cached price'));
    expect(find('[data-price-lookup]').textContent).toBe('ZZZ is not in the cache.');
  });

  it('shows the broker error text when the account cannot be read', async () => {
    native.answers.set('trading_get_account', () => Promise.reject('Alpaca API key not configured'));
    await show(<TradingPanel />);
    expect(find('[data-panel="trading-account"]').textContent).toContain('Alpaca API key not configured');
  });
});

describe('the trading page without the broker keys', () => {
  it('says which keys it needs, asks the broker nothing and still shows the cached prices', async () => {
    native.answers
      .set('get_api_key_status', () => keyStatus({ alpaca: true }))
      .set('initialize_price_cache', () => '')
      .set('get_price_feed_status', () => 'cached')
      .set('get_cached_price_info', () => null);
    await show(<TradingPanel />);
    expect(find('[data-panel="trading-account"] [data-key-needed]').textContent).toContain(
      "Trading needs the broker's API key and secret",
    );
    expect(native.calls.filter((call) => call.cmd.startsWith('trading_'))).toEqual([]);
    expect(root.querySelector('.error')).toBeNull();
    expect(native.sent('initialize_price_cache')).toHaveLength(1);
  });
});
