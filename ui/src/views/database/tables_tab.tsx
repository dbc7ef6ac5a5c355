// The databases of the store, the tables of one with their counts, one table's definition, and
// its records a page at a time.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { PAGE_SIZE, type SurrealTableInfo, type SurrealTablePage, databaseCommands } from './commands';
import { RowsTable } from './rows_table';
import { counted } from '../../controls/plural';

// The database picker both the browser and the query console use.
export function DatabasePicker(props: { id: string; value: string; onChange: (name: string) => void }) {
  const databases = useLoaded(databaseCommands.databases);
  const names = databases.value?.databases ?? [];
  return (
    <div class="field-row">
      <label for={props.id}>Database</label>
      <select id={props.id} value={props.value} onChange={(event) => props.onChange((event.target as HTMLSelectElement).value)}>
        {!names.includes(props.value) && <option value={props.value}>{props.value}</option>}
        {names.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
      <ErrorText text={databases.error} />
    </div>
  );
}

export function TablesTab() {
  const [database, setDatabase] = useState('registry');
  const loadTables = useCallback(() => databaseCommands.tables(database), [database]);
  const tables = useLoaded(loadTables);
  const [table, setTable] = useState<string | null>(null);
  const [info, setInfo] = useState<SurrealTableInfo | null>(null);
  const [page, setPage] = useState<SurrealTablePage | null>(null);
  const opening = useAction();

  const open = (name: string, start: number) =>
    opening.run(async () => {
      const [definition, records] = await Promise.all([
        databaseCommands.tableInfo(database, name),
        databaseCommands.browse(database, name, start),
      ]);
      setTable(name);
      setInfo(definition);
      setPage(records);
    });

  return (
    <div data-tab="tables">
      <DatabasePicker
        id="browse-database"
        value={database}
        onChange={(name) => {
          setDatabase(name);
          setTable(null);
          setInfo(null);
          setPage(null);
        }}
      />
      <fieldset class="panel" data-panel="tables">
        <legend>Tables</legend>
        <ErrorText text={tables.error} />
        {tables.value && (
          <table class="usage-table">
            <thead>
              <tr>
                <th scope="col">Table</th>
                <th scope="col">Records</th>
              </tr>
            </thead>
            <tbody>
              {(tables.value.tables ?? []).map((entry) => (
                <tr key={entry.name} class={entry.name === table ? 'selected' : ''}>
                  <th scope="row">
                    <button class="link" data-table={entry.name} onClick={() => void open(entry.name, 0)}>
                      {entry.name}
                    </button>
                  </th>
                  <td>{count(entry.records)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </fieldset>
      <ErrorText text={opening.error} />
      {table && info && page && (
        <fieldset class="panel" data-panel="table-browser">
          <legend>{table}</legend>
          <p class="muted" data-browse-range>
            {page.records.length === 0
              ? `No records from ${count(page.start + 1)} of ${count(page.total)}`
              : `Records ${count(page.start + 1)}–${count(page.start + page.records.length)} of ${count(page.total)}`}
          </p>
          <RowsTable name="table-records" rows={page.records} empty="No records." />
          <div class="row">
            <button disabled={page.start === 0 || opening.busy} onClick={() => void open(table, Math.max(0, page.start - PAGE_SIZE))}>
              Previous
            </button>
            <button
              disabled={page.start + page.records.length >= page.total || opening.busy}
              onClick={() => void open(table, page.start + PAGE_SIZE)}
            >
              Next
            </button>
          </div>
          <details>
            <summary>Definition ({counted(info.recordCount, 'record')})</summary>
            <pre class="text-block" data-table-definition>
              {JSON.stringify(info.info, null, 2)}
            </pre>
          </details>
        </fieldset>
      )}
    </div>
  );
}
