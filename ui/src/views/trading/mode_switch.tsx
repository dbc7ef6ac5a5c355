// Paper or live trading. Going live asks for a second click, since live orders spend real money.

import { useState } from 'preact/hooks';

export function ModeSwitch(props: { paper: boolean; busy: boolean; onSwitch: (paper: boolean) => void }) {
  const [confirming, setConfirming] = useState(false);
  if (!props.paper) {
    return (
      <div class="row" data-trading-mode="live">
        <span class="badge critical">LIVE</span>
        <button disabled={props.busy} onClick={() => props.onSwitch(true)}>
          Switch to paper trading
        </button>
      </div>
    );
  }
  return (
    <div class="row" data-trading-mode="paper">
      <span class="badge">PAPER</span>
      {confirming ? (
        <>
          <span class="notice">Live trading places real orders with real money.</span>
          <button
            class="danger"
            disabled={props.busy}
            onClick={() => {
              setConfirming(false);
              props.onSwitch(false);
            }}
          >
            Yes, switch to live
          </button>
          <button onClick={() => setConfirming(false)}>Stay on paper</button>
        </>
      ) : (
        <button disabled={props.busy} onClick={() => setConfirming(true)}>
          Switch to live trading…
        </button>
      )}
    </div>
  );
}
