// The account's figures and the tables of positions and open orders.

import { readableDate } from '../../controls/dates';
import { money } from '../../controls/numbers';
import type { AccountInfo, OrderInfo, PositionInfo } from './commands';

const amount = (value: number | null) => (value === null ? '—' : money(value));
const signed = (value: number) => `${value >= 0 ? '+' : ''}${money(value)}`;

export function AccountSummary({ account }: { account: AccountInfo }) {
  const rows: [string, string][] = [
    ['Cash', amount(account.cash)],
    ['Equity', amount(account.equity)],
    ['Buying power', amount(account.buyingPower)],
    ['Portfolio value', amount(account.portfolioValue)],
    ['Day trades', String(account.daytradeCount)],
    ['Status', `${account.status} (${account.currency})`],
  ];
  return (
    <dl class="totals" data-trading-account>
      {rows.map(([name, value]) => (
        <div key={name}>
          <dt>{name}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function PositionsTable(props: { positions: PositionInfo[]; onClose: (symbol: string) => void }) {
  if (props.positions.length === 0) return <p class="muted">No open positions.</p>;
  return (
    <table class="usage-table" data-trading-positions>
      <thead>
        <tr>
          <th scope="col">Symbol</th>
          <th scope="col">Quantity</th>
          <th scope="col">Entry</th>
          <th scope="col">Price</th>
          <th scope="col">Value</th>
          <th scope="col">P&amp;L</th>
          <th scope="col" />
        </tr>
      </thead>
      <tbody>
        {props.positions.map((position) => (
          <tr key={position.symbol}>
            <th scope="row">{position.symbol}</th>
            <td>{position.qty}</td>
            <td>{amount(position.avgEntryPrice)}</td>
            <td>{amount(position.currentPrice)}</td>
            <td>{amount(position.marketValue)}</td>
            <td>
              {signed(position.unrealizedPl ?? 0)} ({((position.unrealizedPlPercent ?? 0) * 100).toFixed(1)}%)
            </td>
            <td>
              <button onClick={() => props.onClose(position.symbol)}>Close</button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function OrdersTable(props: { orders: OrderInfo[]; onCancel: (orderId: string) => void }) {
  if (props.orders.length === 0) return <p class="muted">No open orders.</p>;
  return (
    <table class="usage-table" data-trading-orders>
      <thead>
        <tr>
          <th scope="col">Symbol</th>
          <th scope="col">Side</th>
          <th scope="col">Quantity</th>
          <th scope="col">Filled</th>
          <th scope="col">Status</th>
          <th scope="col">Placed</th>
          <th scope="col" />
        </tr>
      </thead>
      <tbody>
        {props.orders.map((order) => (
          <tr key={order.orderId} data-order-id={order.orderId}>
            <th scope="row">{order.symbol}</th>
            <td>{order.side}</td>
            <td>{order.qty}</td>
            <td>{order.filledQty}</td>
            <td>{order.status}</td>
            <td>{readableDate(order.createdAt)}</td>
            <td>
              <button onClick={() => props.onCancel(order.orderId)}>Cancel</button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
