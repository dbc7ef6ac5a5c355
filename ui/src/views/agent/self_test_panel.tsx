// Checks the agent's basic tools on the chosen folder before a run: one line per tool with its
// verdict, what it said and how long it took.

import { useState } from 'preact/hooks';

import { invoke } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import type { ToolTestResult } from '../../generated/commands';

export function SelfTestPanel({ folder }: { folder: string }) {
  const [results, setResults] = useState<ToolTestResult[] | null>(null);
  const action = useAction();
  const test = () =>
    action.run(async () => {
      if (!folder.trim()) throw new Error('Choose a project folder first.');
      setResults(null);
      setResults(await invoke('test_agent_tools', { sandboxPath: folder.trim() }));
    });
  return (
    <details data-agent-self-test>
      <summary>Test the agent's tools on this folder</summary>
      <button id="agent-self-test" onClick={test} disabled={action.busy}>Test tools</button>
      <ErrorText text={action.error} />
      {results && (
        <ul>
          {results.map((result) => (
            <li key={result.name} class={result.success ? '' : 'error'} data-tool-test={result.name} data-passed={String(result.success)}>
              {result.success ? '✓' : '✗'} <strong>{result.name}</strong> {result.message} <span class="muted">({result.durationMs} ms)</span>
            </li>
          ))}
        </ul>
      )}
    </details>
  );
}
