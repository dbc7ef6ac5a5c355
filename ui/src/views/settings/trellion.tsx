// The Trellion AI account: sign in with Google or Apple, the service key, managed mode and
// the credit left on the account.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { dollars } from '../../controls/numbers';
import { Switch } from '../../controls/switch';
import { useAction } from '../../controls/use_action';
import { KeyRow, isManaged } from './api_keys';
import { type AccountSession, type ApiKeyStatus, type CreditBalance, commands } from './commands';

// Who signed in, for as long as the page lives: the session's key and token are not kept.
export interface SignedInAccount {
  email: string;
  plan: string;
  subscriptionStatus: string;
  isNewUser: boolean;
  via: 'Google' | 'Apple';
}

let account: SignedInAccount | null = null;

// For tests: the page forgets who signed in.
export function forgetAccount(): void {
  account = null;
}

export function TrellionPanel(props: { status: ApiKeyStatus | null; onChanged: () => Promise<void> }) {
  const [signedIn, setSignedIn] = useState<SignedInAccount | null>(account);
  const [waitingFor, setWaitingFor] = useState<'Google' | 'Apple' | null>(null);
  const signIn = useAction();
  const mode = useAction();
  const keyHeld = props.status?.trellion ?? false;
  const switchOn = props.status?.use_trellion ?? false;

  const remember = (next: SignedInAccount | null) => {
    account = next;
    setSignedIn(next);
  };

  // A key cleared elsewhere (the key row below, or the native side) ends the account shown.
  useEffect(() => {
    if (props.status && !props.status.trellion && account) remember(null);
  }, [props.status]);

  const start = (via: 'Google' | 'Apple') =>
    signIn.run(async () => {
      setWaitingFor(via);
      try {
        const session: AccountSession = await (via === 'Google' ? commands.googleSignIn() : commands.appleSignIn());
        if (!session.apiKey) {
          throw new Error(`Signed in as ${session.email || 'your account'}, but Trellion AI sent no key for it.`);
        }
        await commands.setApiKey('trellion', session.apiKey);
        await commands.setUseTrellion(true);
        remember({
          email: session.email,
          plan: session.plan,
          subscriptionStatus: session.subscriptionStatus,
          isNewUser: session.isNewUser,
          via,
        });
      } finally {
        setWaitingFor(null);
        await props.onChanged();
      }
    });

  const signOut = () =>
    signIn.run(async () => {
      await commands.clearApiKey('trellion');
      remember(null);
      await props.onChanged();
    });

  const setManaged = (enabled: boolean) =>
    mode.run(async () => {
      await commands.setUseTrellion(enabled);
      await props.onChanged();
    });

  return (
    <fieldset class="panel" data-panel="trellion">
      <legend>Trellion AI</legend>
      {signedIn ? (
        <div class="account">
          <p>
            Signed in with {signedIn.via} as <strong data-account-email>{signedIn.email || 'an account without e-mail'}</strong>
            {signedIn.isNewUser ? ' (new account)' : ''}.
          </p>
          <p class="muted">
            Plan: {signedIn.plan} · Subscription: {signedIn.subscriptionStatus}
          </p>
          <button onClick={signOut} disabled={signIn.busy}>
            Sign out
          </button>
        </div>
      ) : (
        <div class="account">
          <p>Sign in to use Trellion AI’s models with one account and one credit balance.</p>
          <div class="row">
            <button onClick={() => start('Google')} disabled={signIn.busy}>
              Sign in with Google
            </button>
            <button onClick={() => start('Apple')} disabled={signIn.busy}>
              Sign in with Apple
            </button>
          </div>
          {waitingFor && (
            <p class="muted" role="status">
              Finish signing in with {waitingFor} in your browser. Kestrune waits up to two minutes.
            </p>
          )}
        </div>
      )}
      <ErrorText text={signIn.error} />

      <KeyRow
        row={{ provider: 'trellion', label: 'Trellion AI key' }}
        status={props.status}
        managed={false}
        onChanged={props.onChanged}
        clearHint="Clearing the key also turns managed mode off"
      />

      <div class="setting">
        <Switch
          checked={switchOn}
          disabled={mode.busy || !props.status}
          label="Managed mode: serve Anthropic, OpenAI, Gemini, xAI and DeepSeek through Trellion AI"
          onChange={setManaged}
        />
        {switchOn && !keyHeld && (
          <p class="hint">Managed mode needs a Trellion AI key: sign in, or save a key above. Until then each provider uses its own key.</p>
        )}
        <ErrorText text={mode.error} />
      </div>

      {isManaged(props.status) && <Credit key={signedIn?.email ?? ''} />}
    </fieldset>
  );
}

function Credit() {
  const [balance, setBalance] = useState<CreditBalance | null>(null);
  const { busy, error, run } = useAction();
  const refresh = () =>
    run(async () => {
      setBalance(await commands.creditBalance());
    });
  useEffect(() => {
    void refresh();
  }, []);
  return (
    <div class="setting credit" data-credit>
      <span>
        Credit balance: <strong>{balance ? dollars(balance.balanceUsd) : busy ? '…' : '—'}</strong>
      </span>
      <button onClick={refresh} disabled={busy}>
        Refresh
      </button>
      <ErrorText text={error} />
    </div>
  );
}
