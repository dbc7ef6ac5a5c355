import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import {
  type ConcatenateResult,
  type PathKind,
  SEVERITIES,
  type StaticScanResult,
  scannerCommands,
} from './scanner_commands';
import { AiScanSection } from './ai_scan_section';
import { FindingsTable, Joined } from './findings_table';
import { ToolkitList } from './toolkit_list';
import { counted } from '../../controls/plural';

// Scanners of the Code Graph page: a static scan of a file or folder, the size and cost of the
// folder joined into one text, an AI scan of it; the tools of a toolkit folder.
export function ScannersPanel() {
  const [kind, setKind] = useState<PathKind>('folder');
  const [path, setPath] = useState('');
  const [scan, setScan] = useState<StaticScanResult | null>(null);
  const [joined, setJoined] = useState<ConcatenateResult | null>(null);
  const [shown, setShown] = useState<Set<string>>(new Set(SEVERITIES));
  const action = useAction();
  const target = path.trim();

  const choose = () =>
    action.run(async () => {
      const picked = await scannerCommands.choose(kind);
      if (typeof picked === 'string') setPath(picked);
    });
  const runScan = () =>
    action.run(async () => {
      setScan(null);
      setScan(await scannerCommands.staticScan(target));
    });
  const runJoin = () =>
    action.run(async () => {
      setJoined(null);
      setJoined(await scannerCommands.concatenate(target, kind));
    });
  const toggle = (severity: string) =>
    setShown((s) => {
      const next = new Set(s);
      if (next.has(severity)) next.delete(severity);
      else next.add(severity);
      return next;
    });

  return (
    <div class="card scanners" data-graph-scanners>
      <h2>Scanners</h2>
      <div class="field-row">
        <label for="scanner-kind">Scan a</label>
        <select
          id="scanner-kind"
          value={kind}
          onChange={(event) => setKind((event.target as HTMLSelectElement).value as PathKind)}
        >
          <option value="folder">Folder</option>
          <option value="file">File</option>
        </select>
      </div>
      <div class="field-row">
        <label for="scanner-path">Path</label>
        <input
          id="scanner-path"
          type="text"
          aria-label="Path to scan"
          spellcheck={false}
          autocomplete="off"
          placeholder="/path/to/source"
          value={path}
          onInput={(event) => setPath((event.target as HTMLInputElement).value)}
        />
        <button type="button" onClick={() => void choose()} disabled={action.busy}>
          Browse…
        </button>
      </div>
      <div class="actions">
        <button type="button" onClick={() => void runScan()} disabled={action.busy || !target}>
          Static scan
        </button>
        <button type="button" onClick={() => void runJoin()} disabled={action.busy || !target}>
          Size and cost
        </button>
      </div>
      <ErrorText text={action.error} />
      {scan && <Findings scan={scan} shown={shown} onToggle={toggle} />}
      {joined && <Joined result={joined} />}
      <AiScanSection path={path} kind={kind} />
      <ToolkitList />
    </div>
  );
}

function Findings(props: { scan: StaticScanResult; shown: Set<string>; onToggle: (severity: string) => void }) {
  const { scan, shown } = props;
  const visible = scan.findings.filter((f) => shown.has(f.severity));
  return (
    <div data-scan-findings>
      <p data-scan-summary>
        {`${counted(scan.findings.length, 'finding')} in ${counted(scan.filesScanned, 'file')} (${count(scan.durationMs)} ms)`}
      </p>
      <fieldset class="severity-filter">
        <legend>Severity</legend>
        {SEVERITIES.map((severity) => {
          const n = scan.findings.filter((f) => f.severity === severity).length;
          return (
            <label key={severity}>
              <input
                type="checkbox"
                data-severity-filter={severity}
                checked={shown.has(severity)}
                onChange={() => props.onToggle(severity)}
              />
              {` ${severity} (${count(n)})`}
            </label>
          );
        })}
      </fieldset>
      <FindingsTable findings={visible} unnamed="(the scanned file)" />
    </div>
  );
}
