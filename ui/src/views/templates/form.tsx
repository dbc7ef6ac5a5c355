// Creating or editing one template: its name, what it is for, the text put before and after a
// prompt, author, tags and an example. The store's own refusals (a taken name) show here.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { type TemplateDraft, type UserTemplate, draftOf, parseTags, templateCommands } from './commands';

// An example left empty stays none when it was none.
function example(text: string, before: string | null): string | null {
  return text === '' && before === null ? null : text;
}

export function TemplateForm(props: {
  base: UserTemplate | null;
  onSaved: (template: UserTemplate) => void;
  onCancel: () => void;
}) {
  const start = draftOf(props.base);
  const [draft, setDraft] = useState<TemplateDraft>(start);
  const [tags, setTags] = useState(start.tags.join(', '));
  const action = useAction();
  const set = (field: keyof TemplateDraft) => (value: string) => setDraft((d) => ({ ...d, [field]: value }));

  const save = () =>
    action.run(async () => {
      const complete: TemplateDraft = {
        ...draft,
        tags: parseTags(tags),
        examplePrompt: example(draft.examplePrompt ?? '', start.examplePrompt),
        exampleImagePath: example(draft.exampleImagePath ?? '', start.exampleImagePath),
      };
      const saved = props.base
        ? await templateCommands.update(props.base, complete)
        : await templateCommands.create(complete);
      props.onSaved(saved);
    });

  return (
    <fieldset class="panel" data-panel="template-form">
      <legend>{props.base ? `Edit “${props.base.name}”` : 'New template'}</legend>
      <TextField id="template-name" label="Name" value={draft.name} onInput={set('name')} />
      <TextField
        id="template-description"
        label="Description"
        value={draft.description}
        onInput={set('description')}
      />
      <TextBlock
        id="template-prefix"
        label="Before the prompt"
        rows={2}
        placeholder="Oil painting of"
        value={draft.prefix}
        onInput={set('prefix')}
      />
      <TextBlock
        id="template-suffix"
        label="After the prompt"
        rows={2}
        placeholder="warm light, soft brush strokes"
        value={draft.suffix}
        onInput={set('suffix')}
      />
      <TextField id="template-author" label="Author" value={draft.author} onInput={set('author')} />
      <TextField
        id="template-tags"
        label="Tags"
        placeholder="painting, warm"
        value={tags}
        onInput={setTags}
      />
      <TextField
        id="template-example"
        label="Example prompt"
        value={draft.examplePrompt ?? ''}
        onInput={set('examplePrompt')}
      />
      {props.base && (
        <TextField
          id="template-image"
          label="Example image"
          placeholder="Path of an image file"
          value={draft.exampleImagePath ?? ''}
          onInput={set('exampleImagePath')}
        />
      )}
      <ErrorText text={action.error} />
      <div class="form-actions">
        <button class="primary" disabled={action.busy} onClick={save}>
          Save
        </button>
        <button disabled={action.busy} onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </fieldset>
  );
}
