// An extension's widget: its data fetched from the native side when shown and again every
// `refreshSeconds`, drawn by `widgetType`.

import { Fragment } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { extensionCommands, type ExtensionWidget } from './commands';

function textOf(value: unknown): string {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

function Stat({ data }: { data: unknown }) {
  return <p class="stat-value" data-widget-value>{textOf(data)}</p>;
}

function KeyValues({ data }: { data: unknown }) {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return <Stat data={data} />;
  return (
    <dl class="kv" data-widget-value>
      {Object.entries(data as Record<string, unknown>).map(([key, value]) => (
        <Fragment key={key}>
          <dt>{key}</dt>
          <dd>{textOf(value)}</dd>
        </Fragment>
      ))}
    </dl>
  );
}

function Table({ data }: { data: unknown }) {
  const rows = Array.isArray(data) ? data : [];
  const columns = [
    ...new Set(rows.flatMap((row) => (row && typeof row === 'object' ? Object.keys(row as object) : []))),
  ];
  if (columns.length === 0) return <Stat data={data} />;
  return (
    <table data-widget-value>
      <thead>
        <tr>
          {columns.map((column) => (
            <th key={column}>{column}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, index) => (
          <tr key={index}>
            {columns.map((column) => (
              <td key={column}>{textOf((row as Record<string, unknown>)?.[column])}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

// Numbers, or objects whose `config.yKey` (else first numeric member) is the value.
function seriesOf(data: unknown, config: unknown): number[] {
  if (!Array.isArray(data)) return [];
  const key = config && typeof config === 'object' ? (config as Record<string, unknown>).yKey : undefined;
  return data
    .map((item) => {
      if (typeof item === 'number') return item;
      if (item && typeof item === 'object') {
        const record = item as Record<string, unknown>;
        const value = typeof key === 'string' ? record[key] : Object.values(record).find((v) => typeof v === 'number');
        return typeof value === 'number' ? value : NaN;
      }
      return NaN;
    })
    .filter((value) => Number.isFinite(value));
}

function Chart({ data, config }: { data: unknown; config: unknown }) {
  const series = seriesOf(data, config);
  if (series.length === 0) return <Stat data={data} />;
  const low = Math.min(...series);
  const high = Math.max(...series);
  const span = high - low || 1;
  const points = series
    .map((value, index) => `${(index / Math.max(series.length - 1, 1)) * 100},${40 - ((value - low) / span) * 40}`)
    .join(' ');
  return (
    <svg class="widget-chart" viewBox="0 0 100 40" preserveAspectRatio="none" data-widget-value role="img">
      <polyline points={points} fill="none" stroke="currentColor" stroke-width="1.5" />
    </svg>
  );
}

function Drawing({ widget, data }: { widget: ExtensionWidget; data: unknown }) {
  switch (widget.widgetType) {
    case 'stat':
      return <Stat data={data} />;
    case 'kv-list':
      return <KeyValues data={data} />;
    case 'table':
      return <Table data={data} />;
    case 'chart':
      return <Chart data={data} config={widget.config} />;
    case 'markdown':
      return (
        <div class="markdown" data-widget-value>
          {textOf(data)}
        </div>
      );
    default:
      return <pre data-widget-value>{JSON.stringify(data, null, 2)}</pre>;
  }
}

export function Widget({ widget }: { widget: ExtensionWidget }) {
  const [data, setData] = useState<unknown>(undefined);
  const [error, setError] = useState<string | null>(null);
  const sourceKey = JSON.stringify(widget.source);
  useEffect(() => {
    let alive = true;
    const fetchData = async () => {
      try {
        const next = await extensionCommands.widgetData(widget.source);
        if (!alive) return;
        setData(next);
        setError(null);
      } catch (failure) {
        if (alive) setError(errorText(failure));
      }
    };
    void fetchData();
    const seconds = widget.source.refreshSeconds;
    const timer = seconds ? setInterval(() => void fetchData(), seconds * 1000) : undefined;
    return () => {
      alive = false;
      if (timer) clearInterval(timer);
    };
  }, [sourceKey]);
  return (
    <div class={`widget span-${Math.min(Math.max(widget.span, 1), 3)}`} data-widget={widget.id}>
      <h4>{widget.title}</h4>
      <ErrorText text={error} />
      {data !== undefined && error === null && <Drawing widget={widget} data={data} />}
    </div>
  );
}
