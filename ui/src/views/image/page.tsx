// The Image page. Image generation arrives with its own part of Kestrune; today the page holds
// the user's prompt templates: the picker its forms will use, and the template manager.

import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { TemplateManager } from '../templates/manager';
import { TemplatePicker } from '../templates/picker';

export function ImageView({ info }: { info: RouteInfo }) {
  const [template, setTemplate] = useState('');
  const [version, setVersion] = useState(0);
  return (
    <section class="view settings image">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <fieldset class="panel" data-panel="template-picker">
        <legend>Prompt template</legend>
        <TemplatePicker id="image-template" value={template} onChange={setTemplate} version={version} />
        <p class="pending">Not built yet: image generation arrives with its part of Kestrune.</p>
      </fieldset>
      <TemplateManager onChanged={() => setVersion((v) => v + 1)} />
    </section>
  );
}
