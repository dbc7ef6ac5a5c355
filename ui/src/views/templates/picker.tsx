// Choosing one of the user's templates for a generation prompt. The value is the template's id,
// which the image and video commands take as their template key; "" is no template.

import { useCallback, useEffect } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useLoaded } from '../../controls/use_loaded';
import { templateCommands } from './commands';

export function TemplatePicker(props: {
  id: string;
  value: string;
  onChange: (id: string) => void;
  // Changes whenever the templates may have changed, to read them again.
  version?: number;
}) {
  const templates = useLoaded(templateCommands.list);
  const { reload } = templates;
  useEffect(() => {
    if (props.version) void reload();
  }, [props.version, reload]);
  const chosen = templates.value?.find((t) => t.id === props.value) ?? null;
  // Read afresh for each choice: the list form has no prefix or suffix.
  const loadDetail = useCallback(
    () => (props.value ? templateCommands.get(props.value) : Promise.resolve(null)),
    [props.value],
  );
  const detail = useLoaded(loadDetail);
  return (
    <div class="template-picker" data-template-picker>
      <div class="field-row">
        <label for={props.id}>Template</label>
        <select
          id={props.id}
          value={props.value}
          onChange={(event) => props.onChange((event.target as HTMLSelectElement).value)}
        >
          <option value="">No template</option>
          {(templates.value ?? []).map((t) => (
            <option key={t.id} value={t.id}>
              {t.tags.length ? `${t.name} (${t.tags.join(', ')})` : t.name}
            </option>
          ))}
        </select>
      </div>
      <ErrorText text={templates.error} />
      {chosen && detail.value && detail.value.id === chosen.id && (
        <p class="hint" data-template-shape>
          Before your prompt: <q class="template-prefix">{detail.value.prefix}</q>; after it:{' '}
          <q class="template-suffix">{detail.value.suffix}</q>
        </p>
      )}
    </div>
  );
}
