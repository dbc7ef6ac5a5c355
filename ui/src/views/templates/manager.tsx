// "My templates": the user's prompt templates with their tags, and the ways to make, change,
// remove, import and export them. A template travels as its exchange document (JSON text) or
// inside a PDF card made by the outside PDF generator; its absence is said, in the native side's
// words, before the Save dialog would open.

import { useState } from 'preact/hooks';

import { ConfirmDelete } from '../../controls/confirm_delete';
import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type UserTemplate, type UserTemplateSummary, templateCommands } from './commands';
import { TemplateForm } from './form';

type Editing = { kind: 'new' } | { kind: 'edit'; template: UserTemplate };

function TemplateRow(props: {
  template: UserTemplateSummary;
  confirming: boolean;
  busy: boolean;
  onEdit: () => void;
  onExportJson: () => void;
  onExportPdf: () => void;
  onAskDelete: (ask: boolean) => void;
  onDelete: () => void;
}) {
  const t = props.template;
  return (
    <li class="template-row" data-template={t.id}>
      <div class="template-text">
        <strong class="template-name">{t.name}</strong>
        {t.description && <span class="template-description">{t.description}</span>}
        <span class="template-tags">
          {t.tags.map((tag, index) => (
            <span key={`${tag}\u0000${index}`} class="badge">
              {tag}
            </span>
          ))}
          {t.author && <span class="muted">by {t.author}</span>}
        </span>
      </div>
      {props.confirming ? (
        <ConfirmDelete
          label={`Delete ${t.name}`}
          question="Delete this template?"
          busy={props.busy}
          onDelete={props.onDelete}
          onKeep={() => props.onAskDelete(false)}
        />
      ) : (
        <div class="row">
          <button disabled={props.busy} onClick={props.onEdit}>
            Edit
          </button>
          <button disabled={props.busy} onClick={props.onExportJson}>
            Export JSON
          </button>
          <button disabled={props.busy} onClick={props.onExportPdf}>
            Export PDF
          </button>
          <button class="danger" disabled={props.busy} onClick={() => props.onAskDelete(true)}>
            Delete
          </button>
        </div>
      )}
    </li>
  );
}

export function TemplateManager(props: { onChanged?: () => void }) {
  const templates = useLoaded(templateCommands.list);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [exported, setExported] = useState<{ name: string; text: string } | null>(null);
  const [importText, setImportText] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const action = useAction();

  const changed = async (note: string) => {
    setMessage(note);
    await templates.reload();
    props.onChanged?.();
  };
  const begin = () => {
    setMessage(null);
    setConfirming(null);
  };

  const edit = (id: string) =>
    action.run(async () => {
      begin();
      setEditing({ kind: 'edit', template: await templateCommands.get(id) });
    });
  const remove = (id: string) =>
    action.run(async () => {
      begin();
      await templateCommands.remove(id);
      await changed('Template deleted.');
    });
  const exportJson = (t: UserTemplateSummary) =>
    action.run(async () => {
      begin();
      setExported({ name: t.name, text: await templateCommands.exportJson(t.id) });
    });
  const exportPdf = (t: UserTemplateSummary) =>
    action.run(async () => {
      begin();
      // Asked first, so nobody picks a file for an export that cannot run.
      const generator = await templateCommands.pdfGeneratorStatus();
      if (!generator.available) {
        action.setError(generator.message);
        return;
      }
      const output = await templateCommands.choosePdfOutput(t.name);
      if (output === null) return;
      const written = await templateCommands.exportPdf(t.id, output);
      setMessage(`Template card saved to ${written}.`);
    });
  const importJson = () =>
    action.run(async () => {
      begin();
      const made = await templateCommands.importJson(importText);
      setImportText('');
      await changed(`Imported “${made.name}”.`);
    });
  const importPdf = () =>
    action.run(async () => {
      begin();
      const source = await templateCommands.choosePdf();
      if (source === null) return;
      const payload = await templateCommands.extractFromPdf(source);
      const made = await templateCommands.importJson(payload, source);
      await changed(`Imported “${made.name}” from the card.`);
    });
  const readJsonFile = async (file: File | undefined) => {
    if (file) setImportText(await file.text());
  };

  if (editing)
    return (
      <TemplateForm
        key={editing.kind === 'edit' ? editing.template.id : 'new'}
        base={editing.kind === 'edit' ? editing.template : null}
        onSaved={(saved) => {
          setEditing(null);
          void changed(`Saved “${saved.name}”.`);
        }}
        onCancel={() => setEditing(null)}
      />
    );

  return (
    <fieldset class="panel" data-panel="templates">
      <legend>My templates</legend>
      <div class="row spread">
        <p class="hint">A template puts its text before and after your image or video prompt.</p>
        <div class="row">
          <button disabled={action.busy} onClick={importPdf}>
            Import PDF…
          </button>
          <button
            class="primary"
            onClick={() => {
              begin();
              action.setError(null);
              setEditing({ kind: 'new' });
            }}
          >
            New template
          </button>
        </div>
      </div>
      {message && (
        <p class="hint" role="status">
          {message}
        </p>
      )}
      <ErrorText text={action.error ?? templates.error} />
      {templates.value === null ? (
        !templates.error && <p class="muted">Reading your templates…</p>
      ) : templates.value.length === 0 ? (
        <p class="muted">No templates yet.</p>
      ) : (
        <ul class="template-list">
          {templates.value.map((t, index) => (
            <TemplateRow
              key={`${t.id}\u0000${index}`}
              template={t}
              confirming={confirming === t.id}
              busy={action.busy}
              onEdit={() => edit(t.id)}
              onExportJson={() => exportJson(t)}
              onExportPdf={() => exportPdf(t)}
              onAskDelete={(ask) => setConfirming(ask ? t.id : null)}
              onDelete={() => remove(t.id)}
            />
          ))}
        </ul>
      )}
      {exported && (
        <div class="template-exchange" data-exported>
          <div class="field-row top">
            <label for="template-export-text">Exchange document of “{exported.name}”</label>
            <textarea id="template-export-text" rows={8} readOnly value={exported.text} />
          </div>
          <div class="form-actions">
            <button
              onClick={() =>
                navigator.clipboard
                  ?.writeText(exported.text)
                  .then(() => setMessage('Copied.'))
                  .catch(() => setMessage('Select the text to copy it.'))
              }
            >
              Copy
            </button>
            <button onClick={() => setExported(null)}>Close</button>
          </div>
        </div>
      )}
      <div class="template-exchange" data-panel="template-import">
        <TextBlock
          id="template-import-text"
          label="Import an exchange document"
          rows={4}
          placeholder='{"format": "TX-TPL-V1", "template": {…}}'
          value={importText}
          onInput={setImportText}
        />
        <div class="form-actions">
          <input
            id="template-import-file"
            type="file"
            accept=".json,application/json"
            aria-label="Read a JSON file"
            onChange={(event) => void readJsonFile((event.target as HTMLInputElement).files?.[0])}
          />
          <button disabled={action.busy || importText.trim() === ''} onClick={importJson}>
            Import
          </button>
        </div>
      </div>
    </fieldset>
  );
}
