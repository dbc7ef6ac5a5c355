// The Image page: generating pictures (at once or as background jobs), editing one, editing several
// through a chosen provider, reading the text in one, analysing one, the user's prompt templates
// with their picker, and the template manager.

import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { templateCommands } from '../templates/commands';
import { TemplateManager } from '../templates/manager';
import { TemplatePicker } from '../templates/picker';
import { AnalysisPanel, EditPanel, OcrPanel } from './edit_panels';
import { GeneratePanel } from './generate_panel';
import { MultiEditPanel } from './multi_edit_panel';

export function ImageView({ info }: { info: RouteInfo }) {
  const [template, setTemplate] = useState('');
  const [version, setVersion] = useState(0);
  return (
    <section class="view settings image">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <fieldset class="panel" data-panel="template-picker">
        <legend>Prompt template</legend>
        <TemplatePicker
          id="image-template"
          value={template}
          onChange={setTemplate}
          version={version}
          styles={templateCommands.imageStyles}
        />
      </fieldset>
      <GeneratePanel templateName={template} />
      <EditPanel />
      <MultiEditPanel />
      <OcrPanel />
      <AnalysisPanel />
      <TemplateManager onChanged={() => setVersion((v) => v + 1)} />
    </section>
  );
}
