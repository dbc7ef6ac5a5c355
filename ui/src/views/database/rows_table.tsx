// Rows of the store as a table: one column per key, values as text.

import { cell, columnsOf } from './commands';

export function RowsTable(props: {
  name: string;
  rows: readonly unknown[];
  columns?: string[];
  empty?: string;
  action?: { label: string; key: string; run: (row: unknown) => void; shown?: (row: unknown) => boolean };
}) {
  if (props.rows.length === 0) return <p class="muted" data-rows-empty={props.name}>{props.empty ?? 'No rows.'}</p>;
  const columns = props.columns ?? columnsOf(props.rows);
  return (
    <div class="table-scroll">
      <table class="usage-table rows-table" data-rows={props.name}>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column} scope="col">
                {column}
              </th>
            ))}
            {props.action && <th scope="col" />}
          </tr>
        </thead>
        <tbody>
          {props.rows.map((row, index) => (
            <tr key={index}>
              {columns.map((column) => (
                <td key={column}>{cell(row, column)}</td>
              ))}
              {props.action && (
                <td>
                  {(props.action.shown?.(row) ?? true) && (
                    <button
                      data-row-action={cell(row, props.action.key)}
                      onClick={() => props.action?.run(row)}
                    >
                      {props.action.label}
                    </button>
                  )}
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
