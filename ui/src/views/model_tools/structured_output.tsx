// Ask a model for JSON that follows a schema or one of the structured templates, and show it parsed.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { modelToolCommands, type StructuredResponse } from './commands';

export const STRUCTURED_PROVIDERS = ['xai', 'openai', 'gemini'] as const;

// "name=value" lines; lines without "=" are skipped.
export function parseParams(text: string): Record<string, string> | null {
  const params: Record<string, string> = {};
  for (const line of text.split('\n')) {
    const at = line.indexOf('=');
    if (at <= 0) continue;
    params[line.slice(0, at).trim()] = line.slice(at + 1).trim();
  }
  return Object.keys(params).length > 0 ? params : null;
}

const loadTemplates = () => modelToolCommands.structuredTemplates();

export function StructuredOutput() {
  const templates = useLoaded(loadTemplates);
  const [prompt, setPrompt] = useState('');
  const [provider, setProvider] = useState<string>('xai');
  const [model, setModel] = useState('');
  const [template, setTemplate] = useState('');
  const [schema, setSchema] = useState('');
  const [schemaName, setSchemaName] = useState('');
  const [params, setParams] = useState('');
  const [answer, setAnswer] = useState<StructuredResponse | null>(null);
  const action = useAction();
  const generate = () =>
    action.run(async () => {
      let parsedSchema: unknown = null;
      if (schema.trim()) {
        try {
          parsedSchema = JSON.parse(schema);
        } catch {
          throw new Error('The schema is not valid JSON');
        }
      }
      setAnswer(
        await modelToolCommands.structured({
          prompt,
          provider,
          model: model.trim() || null,
          schema: parsedSchema,
          schemaName: schemaName.trim() || null,
          templateName: template || null,
          params: parseParams(params),
          temperature: null,
          maxTokens: null,
        }),
      );
    });
  return (
    <fieldset class="panel form" data-panel="structured-output">
      <legend>Structured output</legend>
      <div class="field-row">
        <label for="structured-prompt">Prompt</label>
        <textarea
          id="structured-prompt"
          rows={3}
          value={prompt}
          onInput={(event) => setPrompt((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <div class="field-row">
        <label for="structured-provider">Provider</label>
        <select
          id="structured-provider"
          value={provider}
          onChange={(event) => setProvider((event.target as HTMLSelectElement).value)}
        >
          {STRUCTURED_PROVIDERS.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </div>
      <TextField id="structured-model" label="Model" value={model} placeholder="default" onInput={setModel} />
      <div class="field-row">
        <label for="structured-template">Template</label>
        <select
          id="structured-template"
          value={template}
          onChange={(event) => setTemplate((event.target as HTMLSelectElement).value)}
        >
          <option value="">None</option>
          {(templates.value ?? []).map((entry) => (
            <option key={entry.name} value={entry.name}>
              {entry.name} ({entry.description})
            </option>
          ))}
        </select>
      </div>
      <div class="field-row">
        <label for="structured-schema">Schema (JSON)</label>
        <textarea
          id="structured-schema"
          rows={4}
          value={schema}
          onInput={(event) => setSchema((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <TextField id="structured-schema-name" label="Schema name" value={schemaName} placeholder="response" onInput={setSchemaName} />
      <div class="field-row">
        <label for="structured-params">Parameters</label>
        <textarea
          id="structured-params"
          rows={2}
          placeholder="name=value, one a line"
          value={params}
          onInput={(event) => setParams((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <div class="actions">
        <button type="button" disabled={action.busy || !prompt.trim()} onClick={generate}>
          Generate
        </button>
      </div>
      <ErrorText text={action.error ?? templates.error} />
      {answer && (
        <div class="structured-answer">
          <pre data-field="content">{JSON.stringify(answer.content, null, 2)}</pre>
          <p data-field="usage">
            {answer.model} · {answer.inputTokens} in · {answer.outputTokens} out
          </p>
        </div>
      )}
    </fieldset>
  );
}
