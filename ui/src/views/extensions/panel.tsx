// The extensions the program ships with (each opens its own page) and the user's own: their
// panels of widgets, their tools, a manifest editor that saves through the native rules, and
// delete once confirmed.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { navigate } from '../../router';
import { extensionCommands, MANIFEST_TEMPLATE, type UserExtensionManifest } from './commands';
import { Widget } from './widgets';

function Builtins() {
  const load = useCallback(() => extensionCommands.builtins(), []);
  const builtins = useLoaded(load);
  return (
    <div data-extension-builtins>
      <h2>Built-in</h2>
      <ErrorText text={builtins.error} />
      <ul class="cards">
        {builtins.value?.map((extension) => (
          <li key={extension.id} class="card" data-builtin={extension.id} style={{ borderColor: extension.accent }}>
            <h3>{extension.name}</h3>
            <p>{extension.description}</p>
            <p class="hint">
              {extension.agentTools.length} agent tools; {extension.graylistTools.length} ask before they run.
            </p>
            <button onClick={() => navigate(extension.route)}>Open</button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Editor(props: { text: string; onText: (text: string) => void; onSaved: () => void }) {
  const action = useAction();
  const [saved, setSaved] = useState<string | null>(null);
  const save = () =>
    action.run(async () => {
      setSaved(null);
      let manifest: UserExtensionManifest;
      try {
        manifest = JSON.parse(props.text) as UserExtensionManifest;
      } catch (failure) {
        throw `The manifest is not valid JSON: ${(failure as Error).message}`;
      }
      setSaved(await extensionCommands.save(manifest));
      props.onSaved();
    });
  return (
    <div class="form" data-extension-editor>
      <h2>Manifest</h2>
      <div class="field-row top">
        <label for="extension-manifest">Manifest (JSON)</label>
        <textarea
          id="extension-manifest"
          rows={16}
          spellcheck={false}
          value={props.text}
          onInput={(event) => {
            action.setError(null);
            props.onText((event.target as HTMLTextAreaElement).value);
          }}
        />
      </div>
      <p class="hint">
        Tools the agent writes ask before they run (“graylist”); set “whitelist” here for a tool that only reads.
      </p>
      <ErrorText text={action.error} />
      {saved && (
        <p class="saved" data-extension-saved>
          {saved}
        </p>
      )}
      <div class="row">
        <button class="primary" disabled={action.busy} onClick={() => void save()}>
          Save
        </button>
        <button disabled={action.busy} onClick={() => props.onText(MANIFEST_TEMPLATE)}>
          New
        </button>
      </div>
    </div>
  );
}

function UserExtension(props: { extension: UserExtensionManifest; onEdit: () => void; onDeleted: () => void }) {
  const { extension } = props;
  const [confirming, setConfirming] = useState(false);
  const action = useAction();
  const remove = () =>
    action.run(async () => {
      await extensionCommands.remove(extension.id);
      props.onDeleted();
    });
  return (
    <li class="card" data-extension={extension.id} style={{ borderColor: extension.accent }}>
      <h3>
        {extension.name} <span class="hint">{extension.version}</span>
      </h3>
      <p>{extension.description}</p>
      {extension.panels.map((panel) => (
        <section key={panel.id} class="extension-panel" data-extension-panel={panel.id}>
          <h4>{panel.label}</h4>
          <div class="widgets">
            {panel.widgets.map((widget) => (
              <Widget key={widget.id} widget={widget} />
            ))}
          </div>
        </section>
      ))}
      {extension.tools.length > 0 && (
        <ul class="tools" data-extension-tools>
          {extension.tools.map((tool) => (
            <li key={tool.name}>
              <strong>{tool.name}</strong> ({tool.toolType}, {tool.permission}) — {tool.description}
            </li>
          ))}
        </ul>
      )}
      <ErrorText text={action.error} />
      <div class="row">
        <button onClick={props.onEdit}>Edit</button>
        {confirming ? (
          <span class="confirm" role="group" aria-label={`Delete ${extension.name}`} data-delete-confirm>
            <button class="danger" disabled={action.busy} onClick={() => void remove()}>
              Delete
            </button>
            <button onClick={() => setConfirming(false)}>Keep</button>
          </span>
        ) : (
          <button onClick={() => setConfirming(true)}>Delete…</button>
        )}
      </div>
    </li>
  );
}

export function ExtensionsPanel() {
  const load = useCallback(() => extensionCommands.list(), []);
  const extensions = useLoaded(load);
  const [text, setText] = useState(MANIFEST_TEMPLATE);
  const refresh = () => void extensions.reload();
  return (
    <div class="panel" data-extensions-panel>
      <Builtins />
      <h2>Your extensions</h2>
      <ErrorText text={extensions.error} />
      {extensions.value && extensions.value.length === 0 && <p class="hint">No extension is installed yet.</p>}
      <ul class="cards" data-user-extensions>
        {extensions.value?.map((extension) => (
          <UserExtension
            key={extension.id}
            extension={extension}
            onEdit={() => setText(JSON.stringify(extension, null, 2))}
            onDeleted={refresh}
          />
        ))}
      </ul>
      <Editor text={text} onText={setText} onSaved={refresh} />
    </div>
  );
}
