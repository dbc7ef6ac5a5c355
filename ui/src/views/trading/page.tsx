import type { RouteInfo } from '../../routes';
import { TradingPanel } from './panel';

// The broker account: positions, orders, quotes and bars, and an order ticket, in paper or live mode.
export function TradingView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <TradingPanel />
    </section>
  );
}
