// The native trading commands as the trading page calls them; records are the native
// declarations' (generated/commands.ts).

import { invoke } from '../../bridge';

export type {
  AccountInfo, AlpacaAsset, MarketClock, OrderInfo, PositionInfo, QuoteInfo, StockBar,
} from '../../generated/commands';

export interface OrderTicket {
  symbol: string;
  side: 'buy' | 'sell';
  orderType: 'market' | 'limit';
  timeInForce: 'day' | 'gtc' | 'ioc' | 'fok';
  amountKind: 'qty' | 'notional';
  amount: number;
  limitPrice?: number;
}

export const tradingCommands = {
  account: () => invoke('trading_get_account'),
  positions: () => invoke('trading_get_positions'),
  openOrders: () => invoke('trading_get_open_orders'),
  clock: () => invoke('trading_market_clock'),
  quote: (symbol: string) => invoke('trading_get_quote', { symbol }),
  bars: (symbol: string, timeframe: string, start: string) =>
    invoke('trading_get_bars', { symbol, timeframe, start, end: null, limit: null }),
  searchAssets: (query: string) => invoke('trading_search_assets', { query, assetClass: null }),
  submit: (ticket: OrderTicket) =>
    invoke('trading_submit_order', {
      symbol: ticket.symbol,
      side: ticket.side,
      qty: ticket.amountKind === 'qty' ? ticket.amount : null,
      notional: ticket.amountKind === 'notional' ? ticket.amount : null,
      orderType: ticket.orderType,
      limitPrice: ticket.orderType === 'limit' ? (ticket.limitPrice ?? null) : null,
      timeInForce: ticket.timeInForce,
    }),
  cancel: (orderId: string) => invoke('trading_cancel_order', { orderId }),
  close: (symbol: string) => invoke('trading_close_position', { symbol }),
  setMode: (paper: boolean) => invoke('trading_set_mode', { paper }),
};

export type { CachedPriceInfo, PricePoint } from '../../generated/commands';

// The tickers the price state follows, in its order.
export const TRACKED_SYMBOLS = ['BTC', 'ETH', 'SOL', 'MATIC', 'LTC', 'DOGE', 'TRX', 'ADA', 'XRP', 'AVAX', 'BNB', 'DOT', 'LINK'];

export const priceCommands = {
  initialize: () => invoke('initialize_price_cache'),
  refresh: () => invoke('refresh_all_prices'),
  feedStatus: () => invoke('get_price_feed_status'),
  info: (symbol: string) => invoke('get_cached_price_info', { symbol }),
  // The cached price alone: 0 when the cache holds none for the symbol.
  price: (symbol: string) => invoke('get_cached_price', { symbol }),
  history: (symbol: string, days: string) => invoke('get_price_history', { symbol, days }),
};
