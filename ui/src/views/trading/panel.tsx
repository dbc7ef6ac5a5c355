// The trading page: the mode switch, the account, positions and open orders with their close and
// cancel buttons, the order ticket, a quote with its bars, and the market clock. Every list is read
// again after an order is placed, cancelled or closed.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { KeyGate } from '../../controls/key_gate';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { tradingCommands } from './commands';
import { AccountSummary, OrdersTable, PositionsTable } from './account';
import { ModeSwitch } from './mode_switch';
import { OrderTicketForm } from './order_ticket';
import { PricesPanel } from './prices';
import { QuoteAndBars } from './quote';

// The broker's part asks nothing until both of its keys are held; the cached prices need none.
export function TradingPanel() {
  return (
    <>
      <KeyGate
        holds={(s) => s.alpaca && s.alpaca_secret}
        what="Trading needs the broker's API key and secret"
        legend="Account"
        panel="trading-account"
      >
        <BrokerPanels />
      </KeyGate>
      <PricesPanel />
    </>
  );
}

function BrokerPanels() {
  const account = useLoaded(tradingCommands.account);
  const positions = useLoaded(tradingCommands.positions);
  const orders = useLoaded(tradingCommands.openOrders);
  const clock = useLoaded(tradingCommands.clock);
  const act = useAction();
  // The native side starts every run in paper mode; the account answer says which mode it used.
  const [paper, setPaper] = useState(true);
  const reloadAll = useCallback(async () => {
    await Promise.all([account.reload(), positions.reload(), orders.reload(), clock.reload()]);
  }, [account.reload, positions.reload, orders.reload, clock.reload]);

  const verify = () =>
    act.run(async () => {
      setVerified(null);
      const checked = await tradingCommands.verify();
      await reloadAll();
      setVerified(`The keys work: ${checked.isPaper ? 'paper' : 'live'} account ${checked.status}.`);
    });
  const [verified, setVerified] = useState<string | null>(null);
  const shownPaper = account.value ? account.value.isPaper : paper;

  const switchMode = async (next: boolean) => {
    await act.run(async () => {
      await tradingCommands.setMode(next);
      setPaper(next);
      await reloadAll();
    });
  };

  return (
    <>
      <fieldset class="panel" data-panel="trading-account">
        <legend>Account</legend>
        <div class="row spread">
          <ModeSwitch paper={shownPaper} busy={act.busy} onSwitch={switchMode} />
          <button onClick={() => act.run(reloadAll)} disabled={act.busy}>
            Refresh
          </button>
          <button onClick={() => void verify()} disabled={act.busy}>
            Verify credentials
          </button>
        </div>
        {verified && <p class="muted" data-trading-verified>{verified}</p>}
        {clock.value && (
          <p class="muted" data-market-clock>
            Market {clock.value.isOpen ? 'open' : 'closed'} · next open {clock.value.nextOpen} · next close{' '}
            {clock.value.nextClose}
          </p>
        )}
        <ErrorText text={act.error ?? account.error ?? clock.error} />
        {account.value && <AccountSummary account={account.value} />}
      </fieldset>
      <fieldset class="panel" data-panel="trading-positions">
        <legend>Positions</legend>
        <ErrorText text={positions.error} />
        {positions.value && (
          <PositionsTable
            positions={positions.value}
            onClose={(symbol) => act.run(async () => {
              await tradingCommands.close(symbol);
              await reloadAll();
            })}
          />
        )}
      </fieldset>
      <fieldset class="panel" data-panel="trading-orders">
        <legend>Open orders</legend>
        <ErrorText text={orders.error} />
        {orders.value && (
          <OrdersTable
            orders={orders.value}
            onCancel={(orderId) => act.run(async () => {
              await tradingCommands.cancel(orderId);
              await reloadAll();
            })}
          />
        )}
      </fieldset>
      <OrderTicketForm paper={shownPaper} onPlaced={reloadAll} />
      <QuoteAndBars />
    </>
  );
}
