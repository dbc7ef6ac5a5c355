import { count, dollars } from '../../controls/numbers';
import { type ConcatenateResult, type ScanFinding, groupByFile } from './scanner_commands';
import { counted } from '../../controls/plural';

// Findings as one table, a row group per file in the order the scan reported them. `unnamed`
// labels the findings that name no file.
export function FindingsTable(props: { findings: ScanFinding[]; unnamed: string }) {
  if (props.findings.length === 0) return <p>No findings to show.</p>;
  return (
    <table class="findings-table">
      <thead>
        <tr>
          <th scope="col">Line</th>
          <th scope="col">Severity</th>
          <th scope="col">Category</th>
          <th scope="col">Message</th>
          <th scope="col">Code</th>
        </tr>
      </thead>
      {groupByFile(props.findings).map(([file, findings]) => (
        <tbody key={file} data-scan-file={file}>
          <tr>
            <th scope="rowgroup" colSpan={5}>
              {file || props.unnamed}
            </th>
          </tr>
          {findings.map((f, i) => (
            <tr key={i} data-severity={f.severity}>
              <td>{f.endLine === null ? f.line : `${f.line}–${f.endLine}`}</td>
              <td>{f.severity}</td>
              <td>{f.category}</td>
              <td>{f.message}</td>
              <td>
                <pre>{f.codeSnippet ?? ''}</pre>
              </td>
            </tr>
          ))}
        </tbody>
      ))}
    </table>
  );
}

// The joined text's size and what one request over it would cost with the fixed models.
export function Joined({ result }: { result: ConcatenateResult }) {
  return (
    <div data-scan-joined>
      <p data-joined-summary>
        {`${counted(result.fileCount, 'file')}, ${counted(result.totalBytes, 'byte')}, ${counted(result.totalLines, 'line')}, ` +
          `~${counted(result.estimatedTokens, 'token')}`}
      </p>
      <table data-cost-estimates>
        <thead>
          <tr>
            <th scope="col">Provider</th>
            <th scope="col">Model</th>
            <th scope="col">Input</th>
            <th scope="col">Output (est.)</th>
            <th scope="col">Total</th>
          </tr>
        </thead>
        <tbody>
          {result.costEstimates.map((c) => (
            <tr key={c.model}>
              <td>{c.provider}</td>
              <td>{c.model}</td>
              <td>{dollars(c.inputCost ?? 0)}</td>
              <td>{dollars(c.outputCostEstimate ?? 0)}</td>
              <td>{dollars(c.totalEstimate ?? 0)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <details>
        <summary>{`Files (${count(result.files.length)})`}</summary>
        <ul>
          {result.files.map((f) => (
            <li key={f.path}>{`${f.path} — ${f.language}, ${counted(f.lines, 'line')}, ${counted(f.bytes, 'byte')}`}</li>
          ))}
        </ul>
      </details>
    </div>
  );
}
