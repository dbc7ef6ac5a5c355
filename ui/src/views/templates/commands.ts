// The native template store as the template manager and picker use it; the records are the
// native declarations' (generated/commands.ts). Files are chosen through the window's dialogs.

import { invoke, invokePlugin } from '../../bridge';
import type { UserTemplate } from '../../generated/commands';

export type { UserTemplate, UserTemplateSummary } from '../../generated/commands';

// The fields a template's form edits.
export interface TemplateDraft {
  name: string;
  description: string;
  prefix: string;
  suffix: string;
  author: string;
  tags: string[];
  examplePrompt: string | null;
  exampleImagePath: string | null;
}

const PDF_FILTER = [{ name: 'PDF documents', extensions: ['pdf'] }];

export const templateCommands = {
  list: () => invoke('list_user_templates'),
  // The built-in style templates, which the generation commands also take by name.
  imageStyles: () => invoke('get_image_templates'),
  videoStyles: () => invoke('get_video_templates'),
  get: (id: string) => invoke('get_user_template', { id }),
  create: (draft: TemplateDraft) =>
    invoke('create_user_template', {
      name: draft.name,
      description: draft.description,
      prefix: draft.prefix,
      suffix: draft.suffix,
      author: draft.author,
      tags: draft.tags,
      examplePrompt: draft.examplePrompt,
    }),
  // Only what differs from `base` is sent; an example cannot be cleared back to none.
  update: (base: UserTemplate, draft: TemplateDraft) =>
    invoke('update_user_template', {
      id: base.id,
      name: draft.name !== base.name ? draft.name : null,
      description: draft.description !== base.description ? draft.description : null,
      prefix: draft.prefix !== base.prefix ? draft.prefix : null,
      suffix: draft.suffix !== base.suffix ? draft.suffix : null,
      author: draft.author !== base.author ? draft.author : null,
      tags: draft.tags.join('\u0000') !== base.tags.join('\u0000') ? draft.tags : null,
      examplePrompt: draft.examplePrompt !== base.examplePrompt ? draft.examplePrompt : null,
      exampleImagePath: draft.exampleImagePath !== base.exampleImagePath ? draft.exampleImagePath : null,
    }),
  remove: (id: string) => invoke('delete_user_template', { id }),
  exportJson: (id: string) => invoke('export_user_template', { id }),
  importJson: (payloadJson: string, sourcePdfPath: string | null = null) =>
    invoke('import_user_template', { payloadJson, sourcePdfPath }),
  extractFromPdf: (pdfPath: string) => invoke('extract_template_from_pdf', { pdfPath }),
  exportPdf: (id: string, outputPath: string) => invoke('export_template_pdf', { id, outputPath }),
  // Whether the card generator is installed, and if not what to install.
  pdfGeneratorStatus: () => invoke('pdf_generator_status'),
  // The window's file choosers; null when the user cancels.
  choosePdf: () =>
    invokePlugin<string | null>('plugin:dialog|open', { title: 'Template card to import', filters: PDF_FILTER }),
  choosePdfOutput: (name: string) =>
    invokePlugin<string | null>('plugin:dialog|save', {
      title: 'Save the template card',
      defaultPath: `${name.replace(/[/\\]/g, '_') || 'template'}.pdf`,
      filters: PDF_FILTER,
    }),
};

// "a, b ,, c" → ["a", "b", "c"].
export function parseTags(text: string): string[] {
  return text
    .split(',')
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');
}

export function draftOf(template: UserTemplate | null): TemplateDraft {
  return {
    name: template?.name ?? '',
    description: template?.description ?? '',
    prefix: template?.prefix ?? '',
    suffix: template?.suffix ?? '',
    author: template?.author ?? '',
    tags: template?.tags ?? [],
    examplePrompt: template?.examplePrompt ?? null,
    exampleImagePath: template?.exampleImagePath ?? null,
  };
}
