// The models the application offers in one category, and a provider's default there.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { modelToolCommands, type ModelInfo } from './commands';

// The categories the catalogue answers for, in its own order (music, deep research and live
// voice rows are listed by none of them).
export const MODEL_CATEGORIES: readonly string[] = [
  'text',
  'image',
  'image-edit',
  'video',
  'tts',
  'stt',
  'embeddings',
  'search',
  'research',
  'structured',
  'grok-voice',
];

export function ModelCatalogue() {
  const [category, setCategory] = useState(MODEL_CATEGORIES[0]);
  const [models, setModels] = useState<ModelInfo[] | null>(null);
  const [provider, setProvider] = useState('');
  // undefined: not asked yet; null: the provider has no default in the category.
  const [fallback, setFallback] = useState<string | null | undefined>(undefined);
  const action = useAction();
  const choose = (value: string) => {
    setCategory(value);
    setModels(null);
    setFallback(undefined);
  };
  const list = () => action.run(async () => setModels(await modelToolCommands.modelsFor(category)));
  const askDefault = () =>
    action.run(async () => setFallback(await modelToolCommands.defaultModel(provider.trim(), category)));
  return (
    <fieldset class="panel form" data-panel="model-catalogue">
      <legend>Model catalogue</legend>
      <div class="field-row">
        <label for="catalogue-category">Category</label>
        <select
          id="catalogue-category"
          value={category}
          onChange={(event) => choose((event.target as HTMLSelectElement).value)}
        >
          {MODEL_CATEGORIES.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </div>
      <div class="actions">
        <button type="button" disabled={action.busy} onClick={list}>
          List models
        </button>
      </div>
      <TextField id="catalogue-provider" label="Provider" value={provider} placeholder="OpenAI" onInput={setProvider} />
      <div class="actions">
        <button type="button" disabled={action.busy || !provider.trim()} onClick={askDefault}>
          Default model
        </button>
      </div>
      <ErrorText text={action.error} />
      {fallback !== undefined && (
        <p data-field="default-model">{fallback ?? `No default for ${provider.trim()} in ${category}.`}</p>
      )}
      {models && models.length === 0 && <p class="muted">No models in {category}.</p>}
      {models && models.length > 0 && (
        <ul data-list="catalogue-models">
          {models.map((model) => (
            <li key={`${model.provider}/${model.id}`} data-model={model.id}>
              <strong>{model.id}</strong> · {model.provider} · {model.envVar}
              {model.isDefault && <span class="badge"> default</span>}
            </li>
          ))}
        </ul>
      )}
    </fieldset>
  );
}
