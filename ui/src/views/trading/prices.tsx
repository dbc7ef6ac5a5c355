// Crypto prices: every tracked ticker's cached price with its change and staleness, the feed they
// come from, a refresh, and one ticker's history as a line.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { money } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { makeSessionStore } from '../../stores/chat_session';
import { useLoaded } from '../../controls/use_loaded';
import { type CachedPriceInfo, type PricePoint, TRACKED_SYMBOLS, priceCommands } from './commands';
import { counted } from '../../controls/plural';

interface PriceBoard {
  feed: string;
  prices: CachedPriceInfo[];
}

// The cache file is read once per page visit, then the cache answers without the network.
async function readBoard(): Promise<PriceBoard> {
  const infos = await Promise.all(TRACKED_SYMBOLS.map((symbol) => priceCommands.info(symbol)));
  return { feed: await priceCommands.feedStatus(), prices: infos.filter((info): info is CachedPriceInfo => info !== null) };
}

async function loadBoard(): Promise<PriceBoard> {
  await priceCommands.initialize();
  return readBoard();
}

function HistoryLine({ points }: { points: PricePoint[] }) {
  if (points.length < 2) return <p class="muted">Not enough points to draw.</p>;
  const prices = points.map((point) => point.price);
  const low = Math.min(...prices);
  const high = Math.max(...prices);
  const width = 600;
  const height = 120;
  const line = prices
    .map((price, i) => {
      const x = (i / (prices.length - 1)) * width;
      const y = high === low ? height / 2 : height - ((price - low) / (high - low)) * height;
      return `${x.toFixed(1)},${y.toFixed(1)}`;
    })
    .join(' ');
  return (
    <figure class="bars-chart" data-price-history>
      <svg viewBox={`0 0 ${width} ${height}`} width="100%" height={height} role="img" aria-label="Price history">
        <polyline points={line} fill="none" stroke="currentColor" stroke-width="2" />
      </svg>
      <figcaption class="muted">
        {counted(points.length, 'point')} · low {money(low)} · high {money(high)}
      </figcaption>
    </figure>
  );
}

// What outlives the page: the history asked for and its points.
export const priceHistory = makeSessionStore(() => ({
  ticker: 'BTC',
  days: '30',
  points: null as PricePoint[] | null,
}));

export function PricesPanel() {
  const board = useLoaded(loadBoard);
  const refresh = useAction();
  const history = useAction();
  const [ticker, setTicker] = priceHistory.use('ticker');
  const [days, setDays] = priceHistory.use('days');
  const [points, setPoints] = priceHistory.use('points');
  const [lookup, setLookup] = useState('');
  const [looked, setLooked] = useState<string | null>(null);

  const refreshPrices = useCallback(
    () =>
      refresh.run(async () => {
        await priceCommands.refresh();
        board.setValue(await readBoard());
      }),
    [board.setValue],
  );

  return (
    <fieldset class="panel" data-panel="crypto-prices">
      <legend>Crypto prices</legend>
      <div class="row spread">
        <span class="muted" data-price-feed>
          Feed: {board.value?.feed ?? '…'}
        </span>
        <button onClick={refreshPrices} disabled={refresh.busy}>
          Refresh prices
        </button>
      </div>
      <ErrorText text={refresh.error ?? board.error} />
      {board.value && board.value.prices.length === 0 && <p class="muted">No prices cached. Try refreshing.</p>}
      {board.value && board.value.prices.length > 0 && (
        <table class="usage-table" data-prices>
          <thead>
            <tr>
              <th scope="col">Ticker</th>
              <th scope="col">Price</th>
              <th scope="col">24 h</th>
              <th scope="col">Age</th>
            </tr>
          </thead>
          <tbody>
            {board.value.prices.map((info) => (
              <tr key={info.symbol} data-price={info.symbol} class={info.isStale ? 'stale' : ''}>
                <th scope="row">{info.symbol}</th>
                <td>{info.priceUsd === null ? '—' : money(info.priceUsd)}</td>
                <td>{info.change24h === null ? '—' : `${info.change24h >= 0 ? '+' : ''}${info.change24h.toFixed(2)}%`}</td>
                <td>
                  {info.ageSecs} s{info.isStale ? ' (stale)' : ''}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div class="field-row">
        <label for="price-lookup">Price of</label>
        <input id="price-lookup" value={lookup} placeholder="BTC" onInput={(e) => setLookup((e.target as HTMLInputElement).value)} />
        <button
          disabled={history.busy || lookup.trim() === ''}
          onClick={() =>
            history.run(async () => {
              const symbol = lookup.trim().toUpperCase();
              const price = await priceCommands.price(symbol);
              setLooked(price === 0 ? `${symbol} is not in the cache.` : `${symbol}: $${price}`);
            })
          }
        >
          Cached price
        </button>
      </div>
      {looked && <p data-price-lookup>{looked}</p>}
      <div class="field-row">
        <label for="history-ticker">History</label>
        <select id="history-ticker" value={ticker} onChange={(e) => setTicker((e.target as HTMLSelectElement).value)}>
          {TRACKED_SYMBOLS.map((symbol) => (
            <option key={symbol} value={symbol}>{symbol}</option>
          ))}
        </select>
        <select id="history-days" aria-label="Days" value={days} onChange={(e) => setDays((e.target as HTMLSelectElement).value)}>
          {['1', '7', '30', '90', '365', 'max'].map((value) => (
            <option key={value} value={value}>{value === 'max' ? 'All' : `${value} d`}</option>
          ))}
        </select>
      </div>
      <div class="row">
        <button disabled={history.busy} onClick={() => history.run(async () => setPoints(await priceCommands.history(ticker, days)))}>
          Show history
        </button>
      </div>
      <ErrorText text={history.error} />
      {points && <HistoryLine points={points} />}
    </fieldset>
  );
}
