import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import type { BlameLine, GitCommands } from './commands';

function lineNumber(text: string): number | null {
  return /^\d+$/.test(text.trim()) ? Number(text.trim()) : null;
}

// Who last changed each line of a file, over the whole file or a range of lines.
export function BlamePanel({ git }: { git: GitCommands }) {
  const [path, setPath] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [lines, setLines] = useState<BlameLine[] | null>(null);
  const act = useAction();

  return (
    <div class="git-blame">
      <form
        class="card"
        data-git-blame-form
        onSubmit={(event) => {
          event.preventDefault();
          void act.run(async () => setLines(await git.blame(path.trim(), lineNumber(from), lineNumber(to))));
        }}
      >
        <TextField id="git-blame-path" label="File" value={path} placeholder="src/main.cpp" onInput={setPath} />
        <TextField id="git-blame-from" label="From line" value={from} onInput={setFrom} />
        <TextField id="git-blame-to" label="To line" value={to} onInput={setTo} />
        <button type="submit" disabled={act.busy || !path.trim()}>
          Blame
        </button>
        <ErrorText text={act.error} />
      </form>
      {lines && (
        <div class="card" data-git-blame>
          <table class="git-blame-table">
            <tbody>
              {lines.map((line) => (
                <tr key={line.lineNumber}>
                  <td class="muted">
                    <code>{line.commitHash}</code>
                  </td>
                  <td class="muted">{line.author}</td>
                  <td class="muted">{line.date}</td>
                  <td class="muted">{line.lineNumber}</td>
                  <td>
                    <pre>{line.content}</pre>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
