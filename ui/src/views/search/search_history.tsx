// The saved search answers: open one, delete one or several, clear them all, or export one as
// Markdown to a file.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { ExternalLink } from '../../controls/external_link';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { webSearchCommands, type SaveSearchHistoryArgs, type SearchHistoryEntry } from './commands';
import { PathText } from '../../controls/path_text';
import { Markdown } from '../../controls/markdown';

function fieldsOf(entry: SearchHistoryEntry): SaveSearchHistoryArgs {
  return {
    query: entry.query,
    mode: entry.mode,
    content: entry.content,
    citations: entry.citations,
    model: entry.model,
    inputTokens: entry.inputTokens,
    outputTokens: entry.outputTokens,
  };
}

export function SearchHistoryPanel({ version }: { version: number }) {
  const [entries, setEntries] = useState<SearchHistoryEntry[]>([]);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [open, setOpen] = useState<SearchHistoryEntry | null>(null);
  const [confirmClear, setConfirmClear] = useState(false);
  const [exportPath, setExportPath] = useState('');
  const [exported, setExported] = useState<string | null>(null);
  const action = useAction();

  const reload = () =>
    action.run(async () => {
      const listed = await webSearchCommands.history();
      setEntries(listed);
      setSelected((old) => new Set([...old].filter((id) => listed.some((entry) => entry.id === id))));
      setOpen((current) => (current && listed.some((entry) => entry.id === current.id) ? current : null));
    });
  useEffect(() => {
    void reload();
  }, [version]);

  const toggle = (id: string) =>
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const change = (work: () => Promise<unknown>) =>
    action.run(async () => {
      await work();
      setConfirmClear(false);
      const listed = await webSearchCommands.history();
      setEntries(listed);
      setSelected(new Set());
      setOpen((current) => (current && listed.some((entry) => entry.id === current.id) ? current : null));
    });
  const exportOpen = () =>
    action.run(async () => {
      if (!open) return;
      await webSearchCommands.exportMarkdown(exportPath.trim(), fieldsOf(open));
      setExported(exportPath.trim());
    });

  return (
    <fieldset class="panel form" data-panel="search-history">
      <legend>Search history</legend>
      {entries.length === 0 ? (
        <p class="hint">No saved searches.</p>
      ) : (
        <ul class="search-history" data-field="history">
          {entries.map((entry) => (
            <li key={entry.id} data-id={entry.id}>
              <input
                type="checkbox"
                aria-label={`Select ${entry.query}`}
                checked={selected.has(entry.id)}
                onChange={() => toggle(entry.id)}
              />
              <span class="history-query">{entry.query}</span> <span class="hint">{entry.timestamp}</span>
              <button type="button" onClick={() => { setOpen(entry); setExported(null); }}>
                Open
              </button>
              <button type="button" disabled={action.busy} onClick={() => change(() => webSearchCommands.remove(entry.id))}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      )}
      <div class="actions">
        <button
          type="button"
          disabled={action.busy || selected.size === 0}
          onClick={() => change(() => webSearchCommands.removeMany([...selected]))}
        >
          Delete selected
        </button>
        {confirmClear ? (
          <button type="button" disabled={action.busy} onClick={() => change(() => webSearchCommands.clear())}>
            Confirm clear
          </button>
        ) : (
          <button type="button" disabled={action.busy || entries.length === 0} onClick={() => setConfirmClear(true)}>
            Clear history
          </button>
        )}
      </div>
      <ErrorText text={action.error} />
      {open && (
        <div class="search-answer" data-field="opened">
          <h3>{open.query}</h3>
          <p class="hint">
            {open.mode} · {open.model} · {open.timestamp} · {open.inputTokens} in · {open.outputTokens} out
          </p>
          <div class="answer-text" data-field="content">
            <Markdown text={open.content} />
          </div>
          {open.citations.length > 0 && (
            <ol data-field="citations">
              {open.citations.map((url, i) => (
                <li key={`${i}-${url}`}>
                  <ExternalLink url={url} />
                </li>
              ))}
            </ol>
          )}
          <TextField id="export-path" label="Export to" value={exportPath} placeholder="/home/you/answer.md" onInput={setExportPath} />
          <div class="actions">
            <button type="button" disabled={action.busy || !exportPath.trim()} onClick={exportOpen}>
              Export Markdown
            </button>
          </div>
          {exported && <p class="hint">Exported to <PathText path={exported} /></p>}
        </div>
      )}
    </fieldset>
  );
}
