// SurrealQL typed by the user, run on the chosen database; statements that remove, drop, define
// or delete are refused by the native side.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { databaseCommands } from './commands';
import { RowsTable } from './rows_table';
import { DatabasePicker } from './tables_tab';
import { counted } from '../../controls/plural';

export function QueryTab() {
  const [database, setDatabase] = useState('registry');
  const [text, setText] = useState('SELECT * FROM project LIMIT 10;');
  const [rows, setRows] = useState<unknown[] | null>(null);
  const running = useAction();
  const run = () =>
    running.run(async () => {
      setRows(null);
      setRows(await databaseCommands.query(database, text));
    });
  const tabular = rows !== null && rows.every((row) => typeof row === 'object' && row !== null && !Array.isArray(row));

  return (
    <div data-tab="query">
      <DatabasePicker id="query-database" value={database} onChange={setDatabase} />
      <div class="field-row">
        <label for="query-text">Query</label>
        <textarea
          id="query-text"
          rows={5}
          spellcheck={false}
          value={text}
          onInput={(event) => setText((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <div class="row">
        <button onClick={() => void run()} disabled={running.busy || text.trim() === ''}>
          Run
        </button>
        <span class="muted">Only the first statement's rows are shown.</span>
      </div>
      <ErrorText text={running.error} />
      {rows !== null && (
        <fieldset class="panel" data-panel="query-result">
          <legend>{counted(rows.length, 'row')}</legend>
          {tabular ? (
            <RowsTable name="query-rows" rows={rows} empty="The statement answered no rows." />
          ) : (
            <pre class="text-block" data-query-json>
              {JSON.stringify(rows, null, 2)}
            </pre>
          )}
        </fieldset>
      )}
    </div>
  );
}
