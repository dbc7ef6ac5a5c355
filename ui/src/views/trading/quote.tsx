// The latest quote of a symbol and its daily bars of the last three months as a line of closes.
import { readableDate } from '../../controls/dates';

import { ErrorText } from '../../controls/error_text';
import { money } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { makeSessionStore } from '../../stores/chat_session';
import { type QuoteInfo, type StockBar, tradingCommands } from './commands';
import { counted } from '../../controls/plural';

function threeMonthsAgo(): string {
  const start = new Date();
  start.setUTCMonth(start.getUTCMonth() - 3);
  return start.toISOString().slice(0, 10);
}

export function BarsChart({ bars }: { bars: StockBar[] }) {
  if (bars.length < 2) return <p class="muted">{bars.length ? 'One bar only.' : 'No bars in this range.'}</p>;
  const closes = bars.map((bar) => bar.close);
  const low = Math.min(...closes);
  const high = Math.max(...closes);
  const width = 600;
  const height = 160;
  const x = (i: number) => (i / (bars.length - 1)) * width;
  const y = (close: number) => (high === low ? height / 2 : height - ((close - low) / (high - low)) * height);
  const points = closes.map((close, i) => `${x(i).toFixed(1)},${y(close).toFixed(1)}`).join(' ');
  return (
    <figure class="bars-chart" data-bars-chart>
      <svg viewBox={`0 0 ${width} ${height}`} width="100%" height={height} role="img"
        aria-label={`Closing prices from ${readableDate(bars[0].timestamp.slice(0, 10))} to ${readableDate(bars[bars.length - 1].timestamp.slice(0, 10))}`}>
        <polyline points={points} fill="none" stroke="currentColor" stroke-width="2" />
      </svg>
      <figcaption class="muted">
        {counted(bars.length, 'bar')} · low {money(low)} · high {money(high)}
      </figcaption>
    </figure>
  );
}

// What outlives the page: the symbol and its quote and bars.
export const quoteSession = makeSessionStore(() => ({
  symbol: '',
  quote: null as QuoteInfo | null,
  bars: null as StockBar[] | null,
}));

export function QuoteAndBars() {
  const [symbol, setSymbol] = quoteSession.use('symbol');
  const [quote, setQuote] = quoteSession.use('quote');
  const [bars, setBars] = quoteSession.use('bars');
  const look = useAction();
  const lookUp = () =>
    look.run(async () => {
      const wanted = symbol.trim();
      setQuote(await tradingCommands.quote(wanted));
      // Bars are stock bars; a crypto pair has a quote only.
      setBars(wanted.includes('/') ? null : await tradingCommands.bars(wanted, '1Day', threeMonthsAgo()));
    });
  return (
    <fieldset class="panel" data-panel="trading-quote">
      <legend>Quote</legend>
      <div class="field-row">
        <label for="quote-symbol">Symbol</label>
        <input id="quote-symbol" type="text" spellcheck={false} autocomplete="off" value={symbol}
          placeholder="AAPL, BTC or ETH/USD" onInput={(e) => setSymbol((e.target as HTMLInputElement).value)} />
        <button onClick={lookUp} disabled={look.busy || !symbol.trim()}>
          Look up
        </button>
      </div>
      <ErrorText text={look.error} />
      {quote && (
        <p data-quote>
          <strong>{quote.symbol}</strong> bid {money(quote.bidPrice, 4)} · ask {money(quote.askPrice, 4)} · mid{' '}
          {money(quote.midPrice, 4)} · spread {money(quote.spread, 4)} <span class="muted">({readableDate(quote.timestamp)})</span>
        </p>
      )}
      {bars && <BarsChart bars={bars} />}
    </fieldset>
  );
}
