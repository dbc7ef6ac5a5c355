// The report of this machine that a model can be given as context: the OS, the login shell,
// the developer tools installed with their versions and the PATH folders beyond the system's.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { type SystemSnapshotResult, commands } from './commands';

export function SystemPanel() {
  const [snapshot, setSnapshot] = useState<SystemSnapshotResult | null>(null);
  const [copied, setCopied] = useState(false);
  const action = useAction();
  // Each probe runs a program, so the report is made on request only.
  const take = () =>
    action.run(async () => {
      setCopied(false);
      setSnapshot(await commands.systemSnapshot());
    });
  const copy = (markdown: string) =>
    action.run(async () => {
      await navigator.clipboard.writeText(markdown);
      setCopied(true);
    });
  return (
    <fieldset class="panel" data-panel="system">
      <legend>This machine</legend>
      <div class="row">
        <button onClick={take} disabled={action.busy}>
          {snapshot ? 'Take again' : 'Take a system snapshot'}
        </button>
        {snapshot && (
          <button onClick={() => copy(snapshot.markdown)} disabled={action.busy}>
            Copy as Markdown
          </button>
        )}
        {action.busy && <span class="muted">Working…</span>}
        {copied && <span class="muted">Copied.</span>}
      </div>
      <ErrorText text={action.error} />
      {snapshot && (
        <>
          <p class="muted" data-snapshot-tools>
            {snapshot.toolCount === 1 ? '1 developer tool found.' : `${snapshot.toolCount} developer tools found.`}
          </p>
          <pre class="snapshot" data-snapshot>{snapshot.markdown}</pre>
        </>
      )}
    </fieldset>
  );
}
