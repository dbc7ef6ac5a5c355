// Choosing one of the user's templates for a generation prompt. The value is the template's id,
// which the image and video commands take as their template key; "" is no template. A picker
// given the built-in styles offers them too, by name, which the same key takes.

import { useCallback, useEffect } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import type { StyleTemplateInfo } from '../../generated/commands';
import { useLoaded } from '../../controls/use_loaded';
import { templateCommands } from './commands';

export function TemplatePicker(props: {
  id: string;
  value: string;
  onChange: (id: string) => void;
  // Changes whenever the templates may have changed, to read them again.
  version?: number;
  styles?: () => Promise<StyleTemplateInfo[]>;
}) {
  const templates = useLoaded(templateCommands.list);
  const styles = useLoaded(props.styles ?? noStyles);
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
          {(styles.value ?? []).length > 0 && (
            <optgroup label="Built-in styles">
              {styles.value!.map((style) => (
                <option key={`style:${style.name}`} value={style.name} title={style.description}>
                  {`${style.name} (${style.category})`}
                </option>
              ))}
            </optgroup>
          )}
        </select>
      </div>
      <ErrorText text={templates.error ?? styles.error} />
      {chosen && detail.value && detail.value.id === chosen.id && (
        <p class="hint" data-template-shape>
          Before your prompt: <q class="template-prefix">{detail.value.prefix}</q>; after it:{' '}
          <q class="template-suffix">{detail.value.suffix}</q>
        </p>
      )}
    </div>
  );
}

const noStyles = () => Promise.resolve<StyleTemplateInfo[]>([]);
