// The run's extras beside the transcript: one card per sub-agent with its steps and report,
// the hook verdicts, the computer-use progress, the sandbox browser's last screenshot and the
// files hosted skills made, each with a way into the gallery.

import { useState } from 'preact/hooks';

import { invoke } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import type { RunExtras } from './extras';
import { Markdown } from '../../controls/markdown';

export function ExtrasPanel({ extras }: { extras: RunExtras }) {
  const { subAgents, hooks, computerUse, browser, skillFiles } = extras;
  if (!subAgents.length && !hooks.length && !computerUse && !browser && !skillFiles.length) return null;
  return (
    <div data-agent-extras>
      {subAgents.map((card) => (
        <details key={card.id} class="card" data-sub-agent={card.id} data-state={card.state} open={card.state !== 'running'}>
          <summary>
            Sub-agent #{card.id} ({card.profile}) · {card.state === 'running' ? 'working' : card.state === 'complete' ? 'report ready' : 'failed'}
          </summary>
          <p>{card.mission}</p>
          {card.contextFiles.length > 0 && <p class="muted">Files: {card.contextFiles.join(', ')}</p>}
          {card.steps.length > 0 && (
            <ol class="muted">
              {card.steps.map((step, index) => (
                <li key={index}>{step}</li>
              ))}
            </ol>
          )}
          {card.report !== undefined && (
            <div data-sub-agent-report>
              <Markdown text={card.report} />
            </div>
          )}
          {card.reportPath && <p class="muted" data-sub-agent-path>Saved to {card.reportPath}</p>}
        </details>
      ))}
      {hooks.length > 0 && (
        <ul data-agent-hook-results>
          {hooks.map((hook, index) => (
            <li key={index} class={hook.success ? '' : 'error'}>
              <strong>{hook.hookName}</strong> <span class="muted">{hook.trigger} · {hook.actionType}</span>
              {hook.output ? `: ${hook.output}` : ''}
            </li>
          ))}
        </ul>
      )}
      {computerUse && (
        <p data-agent-computer-use class={computerUse.status === 'error' ? 'error' : 'muted'}>
          Computer use {computerUse.status} · step {computerUse.iteration} of {computerUse.maxIterations}
          {computerUse.message ? ` · ${computerUse.message}` : ''}
        </p>
      )}
      {browser && (
        <figure data-agent-browser>
          <figcaption class="muted">
            Browser {browser.active ? 'open' : 'closed'}{browser.url ? ` · ${browser.title || browser.url}` : ''}
          </figcaption>
          {browser.screenshot && <img alt={browser.title || 'Browser screenshot'} src={`data:image/png;base64,${browser.screenshot}`} style="max-width:100%" />}
        </figure>
      )}
      {skillFiles.length > 0 && (
        <ul data-agent-skill-files>
          {skillFiles.map((fileId) => (
            <SkillFileRow key={fileId} fileId={fileId} />
          ))}
        </ul>
      )}
    </div>
  );
}

// A file a hosted skill made; the provider keeps it until it is fetched into the gallery.
function SkillFileRow({ fileId }: { fileId: string }) {
  const action = useAction();
  const [saved, setSaved] = useState(false);
  const save = () =>
    action.run(async () => {
      // The event names no file name; the id stands in for it.
      await invoke('anthropic_file_download_to_gallery', { fileId, filename: fileId });
      setSaved(true);
    });
  return (
    <li data-skill-file={fileId}>
      <span>File from a skill: {fileId}</span>{' '}
      {saved ? (
        <span class="muted" role="status">
          Saved to the gallery.
        </span>
      ) : (
        <button disabled={action.busy} onClick={() => void save()}>
          Save to gallery
        </button>
      )}
      <ErrorText text={action.error} />
    </li>
  );
}
