// Small pieces both tabs of the activity page use.

import { count } from '../../controls/numbers';

// A labelled field of any input kind on a row of its own.
export function Field(props: {
  id: string;
  label: string;
  value: string;
  type?: 'text' | 'number' | 'datetime-local';
  placeholder?: string;
  onInput: (value: string) => void;
}) {
  return (
    <div class="field-row">
      <label for={props.id}>{props.label}</label>
      <input
        id={props.id}
        // The element's typings split by kind; these three kinds take the same attributes here.
        type={(props.type ?? 'text') as 'text'}
        spellcheck={false}
        autocomplete="off"
        placeholder={props.placeholder}
        value={props.value}
        step={props.type === 'number' ? 'any' : undefined}
        onInput={(event) => props.onInput((event.target as HTMLInputElement).value)}
      />
    </div>
  );
}

// A table of names and their counts, largest first as the log gives them.
export function CountTable(props: { caption: string; header: string; rows: { name: string; count: number }[] }) {
  if (props.rows.length === 0) return null;
  return (
    <table class="usage-table" data-counts={props.caption}>
      <caption>{props.caption}</caption>
      <thead>
        <tr>
          <th scope="col">{props.header}</th>
          <th scope="col">Entries</th>
        </tr>
      </thead>
      <tbody>
        {props.rows.map((row) => (
          <tr key={row.name}>
            <th scope="row">{row.name || '—'}</th>
            <td>{count(row.count)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

// Totals as labelled figures.
export function Totals({ items, name }: { items: [string, string][]; name: string }) {
  return (
    <dl class="totals" data-totals={name}>
      {items.map(([label, value]) => (
        <div key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
