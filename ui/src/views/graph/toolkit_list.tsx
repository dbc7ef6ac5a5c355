import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { type ToolkitEntry, toolkitCommands } from './scanner_commands';

// The tools of a toolkit folder with the first line of each one's instructions.
export function ToolkitList() {
  const [path, setPath] = useState('');
  const [tools, setTools] = useState<ToolkitEntry[] | null>(null);
  const action = useAction();
  const list = () =>
    action.run(async () => {
      setTools(null);
      setTools(await toolkitCommands.list(path.trim()));
    });
  return (
    <div class="toolkit-list" data-toolkit-list>
      <h3>Toolkit folder</h3>
      <div class="field-row">
        <label for="toolkit-path">Folder</label>
        <input
          id="toolkit-path"
          type="text"
          aria-label="Toolkit folder"
          spellcheck={false}
          autocomplete="off"
          placeholder="/path/to/toolkit"
          value={path}
          onInput={(event) => setPath((event.target as HTMLInputElement).value)}
        />
        <button type="button" onClick={() => void list()} disabled={action.busy || !path.trim()}>
          List tools
        </button>
      </div>
      <ErrorText text={action.error} />
      {tools !== null &&
        (tools.length === 0 ? (
          <p>No tools in this folder.</p>
        ) : (
          <table>
            <thead>
              <tr>
                <th scope="col">Tool</th>
                <th scope="col">Summary</th>
              </tr>
            </thead>
            <tbody>
              {tools.map((t) => (
                <tr key={t.name} data-tool={t.name}>
                  <th scope="row">{t.name}</th>
                  <td>{t.hasInstructions ? t.summary : 'No INSTRUCTIONS.md'}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ))}
    </div>
  );
}
