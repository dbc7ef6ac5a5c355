// A part of a page whose service needs a key: until the key status says one is held, the part
// is not mounted (so it sends nothing) and one calm line says which key it needs and where it
// goes. The status is asked again on every visit, so a key set meanwhile opens the part.

import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { invoke } from '../bridge';
import type { ApiKeyStatus } from '../generated/commands';

export type { ApiKeyStatus };

// The key status as get_api_key_status gives it; null until it answers (or when it fails).
export function useKeyStatus(): ApiKeyStatus | null {
  const [status, setStatus] = useState<ApiKeyStatus | null>(null);
  useEffect(() => {
    let alive = true;
    invoke('get_api_key_status').then(
      (answer) => alive && setStatus(answer),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  return status;
}

// The Settings panel each key is entered in.
export type KeyPlace = 'API keys' | 'Trellion AI';

export function KeyNeeded({ what, place = 'API keys' }: { what: string; place?: KeyPlace }) {
  return (
    <p class="hint key-needed" data-key-needed>
      {what}: add it in <a href="#/settings">Settings → {place}</a>.
    </p>
  );
}

// `holds` says whether the status has what the part needs; `what` names the key ("Collections
// need an xAI key"); with `legend` the line stands in the part's own panel frame.
export function KeyGate(props: {
  holds: (status: ApiKeyStatus) => boolean;
  what: string;
  place?: KeyPlace;
  legend?: string;
  panel?: string;
  children: ComponentChildren;
}) {
  const status = useKeyStatus();
  if (status === null) return null;
  if (!props.holds(status)) {
    const line = <KeyNeeded what={props.what} place={props.place} />;
    if (!props.legend) return line;
    return (
      <fieldset class="panel" data-panel={props.panel}>
        <legend>{props.legend}</legend>
        {line}
      </fieldset>
    );
  }
  return <>{props.children}</>;
}

// The maker's service answers for a feature when its switch is on and its key is held.
export const makerActive = (status: ApiKeyStatus) => status.use_trellion && status.trellion;
