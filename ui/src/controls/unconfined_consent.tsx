// Where bubblewrap does not work, the commands agents and models write run as the user. A form
// that starts such a run says so and waits for the user's tick, once per run; the start request
// then carries `allowUnconfined` (only where the notice showed).

import { useCallback, useState } from 'preact/hooks';

import { invoke } from '../bridge';
import { useLoaded } from './use_loaded';

export interface UnconfinedConsent {
  unconfined: boolean;
  accepted: boolean;
  setAccepted: (accepted: boolean) => void;
  // The start control waits for the tick.
  blocked: boolean;
  // What the start request carries: nothing where commands are confined.
  fields: { allowUnconfined?: boolean };
}

export function useUnconfinedConsent(): UnconfinedConsent {
  const confinement = useLoaded(useCallback(() => invoke('wt_get_confinement'), []));
  const unconfined = confinement.value === false;
  const [accepted, setAccepted] = useState(false);
  return {
    unconfined,
    accepted,
    setAccepted,
    blocked: unconfined && !accepted,
    fields: unconfined ? { allowUnconfined: accepted } : {},
  };
}

// `commands`: whose commands ("the workers' commands"); `run`: what the tick lets go ("this mission").
export function UnconfinedNotice({ consent, commands, run }: { consent: UnconfinedConsent; commands: string; run: string }) {
  if (!consent.unconfined) return null;
  return (
    <div class="card warning" data-unconfined>
      <p>
        Bubblewrap is not available on this machine, so {commands} run unconfined: they can read and change every file
        your user can, outside the run's folder too.
      </p>
      <label>
        <input type="checkbox" checked={consent.accepted}
          onChange={(e) => consent.setAccepted((e.target as HTMLInputElement).checked)} />{' '}
        Run {run} unconfined
      </label>
    </div>
  );
}
