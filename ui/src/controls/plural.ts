// "1 tool call", "3 tool calls": a count with its noun in the right number.
import { count } from './numbers';

export function counted(value: number, singular: string, plural = `${singular}s`): string {
  return `${count(value)} ${value === 1 ? singular : plural}`;
}
