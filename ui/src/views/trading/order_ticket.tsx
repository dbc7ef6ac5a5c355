// The order ticket: a symbol found by search, buy or sell, market or limit, a quantity or a
// dollar amount, the limit price and the time in force. The ticket names the mode it trades in.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { makeSessionStore } from '../../stores/chat_session';
import { type AlpacaAsset, type OrderTicket, tradingCommands } from './commands';

const FIELD = (event: Event) => (event.target as HTMLInputElement | HTMLSelectElement).value;

// The ticket as the user left it.
export const ticketForm = makeSessionStore(() => ({
  ticket: {
    symbol: '',
    side: 'buy',
    orderType: 'market',
    timeInForce: 'day',
    amountKind: 'qty',
    amount: 1,
  } as OrderTicket,
  matches: [] as AlpacaAsset[],
}));

export function OrderTicketForm(props: { paper: boolean; onPlaced: () => Promise<void> }) {
  const [ticket, setTicket] = ticketForm.use('ticket');
  const [matches, setMatches] = ticketForm.use('matches');
  const [placed, setPlaced] = useState<string | null>(null);
  const search = useAction();
  const place = useAction();
  const set = (change: Partial<OrderTicket>) => setTicket({ ...ticket, ...change });

  const findAssets = () =>
    search.run(async () => setMatches(ticket.symbol.trim() ? await tradingCommands.searchAssets(ticket.symbol.trim()) : []));
  const submit = () =>
    place.run(async () => {
      setPlaced(null);
      const order = await tradingCommands.submit(ticket);
      setPlaced(`${order.side} ${order.qty} ${order.symbol}: ${order.status} (${order.orderId})`);
      await props.onPlaced();
    });

  const mode = props.paper ? 'PAPER' : 'LIVE';
  return (
    <fieldset class="panel" data-panel="trading-ticket">
      <legend>Order ticket · {mode}</legend>
      <div class="field-row">
        <label for="ticket-symbol">Symbol</label>
        <input id="ticket-symbol" type="text" spellcheck={false} autocomplete="off" list="ticket-assets"
          value={ticket.symbol} onInput={(e) => set({ symbol: FIELD(e) })} />
        <button onClick={findAssets} disabled={search.busy || !ticket.symbol.trim()}>
          Search
        </button>
      </div>
      <datalist id="ticket-assets">
        {matches.map((asset) => (
          <option key={asset.symbol} value={asset.symbol}>{asset.name}</option>
        ))}
      </datalist>
      {matches.length > 0 && (
        <ul class="plain" data-asset-matches>
          {matches.map((asset) => (
            <li key={asset.symbol}>
              <button class="link" onClick={() => set({ symbol: asset.symbol })}>
                {asset.symbol}
              </button>{' '}
              {asset.name} · {asset.exchange}
              {asset.fractionable ? ' · fractional' : ''}
            </li>
          ))}
        </ul>
      )}
      <ErrorText text={search.error} />
      <div class="field-row">
        <label for="ticket-side">Side</label>
        <select id="ticket-side" value={ticket.side} onChange={(e) => set({ side: FIELD(e) as OrderTicket['side'] })}>
          <option value="buy">Buy</option>
          <option value="sell">Sell</option>
        </select>
      </div>
      <div class="field-row">
        <label for="ticket-type">Type</label>
        <select id="ticket-type" value={ticket.orderType}
          onChange={(e) => set({ orderType: FIELD(e) as OrderTicket['orderType'] })}>
          <option value="market">Market</option>
          <option value="limit">Limit</option>
        </select>
      </div>
      <div class="field-row">
        <label for="ticket-amount">Amount</label>
        <select id="ticket-amount-kind" aria-label="Amount in" value={ticket.amountKind}
          onChange={(e) => set({ amountKind: FIELD(e) as OrderTicket['amountKind'] })}>
          <option value="qty">Shares</option>
          <option value="notional">Dollars</option>
        </select>
        <input id="ticket-amount" type="number" min="0" step="any" value={ticket.amount}
          onInput={(e) => set({ amount: Number(FIELD(e)) })} />
      </div>
      {ticket.orderType === 'limit' && (
        <div class="field-row">
          <label for="ticket-limit">Limit price</label>
          <input id="ticket-limit" type="number" min="0" step="any" value={ticket.limitPrice ?? ''}
            onInput={(e) => set({ limitPrice: FIELD(e) === '' ? undefined : Number(FIELD(e)) })} />
        </div>
      )}
      <div class="field-row">
        <label for="ticket-tif">Time in force</label>
        <select id="ticket-tif" value={ticket.timeInForce}
          onChange={(e) => set({ timeInForce: FIELD(e) as OrderTicket['timeInForce'] })}>
          <option value="day">Day</option>
          <option value="gtc">Good till cancelled</option>
          <option value="ioc">Immediate or cancel</option>
          <option value="fok">Fill or kill</option>
        </select>
      </div>
      <div class="row">
        <button class={props.paper ? '' : 'danger'} onClick={submit} disabled={place.busy || !ticket.symbol.trim()}>
          Place {mode.toLowerCase()} order
        </button>
        {placed && <span class="muted" data-order-placed>{placed}</span>}
      </div>
      <ErrorText text={place.error} />
    </fieldset>
  );
}
