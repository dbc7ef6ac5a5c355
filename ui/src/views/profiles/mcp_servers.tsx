// The remote MCP servers of a profile, as an editable list. A server's authorization can be a
// credential: it is typed into a password field, and one already stored is never put back into
// the page.

import { CheckField } from '../../controls/check_field';
import { SecretInput } from '../../controls/secret_input';
import { TextField } from '../../controls/text_field';
import { type ServerDraft, serverDraft } from './draft';

export function McpServersEditor(props: { servers: ServerDraft[]; onChange: (servers: ServerDraft[]) => void }) {
  const { servers, onChange } = props;
  const update = (key: number, change: Partial<ServerDraft>) =>
    onChange(servers.map((server) => (server.key === key ? { ...server, ...change } : server)));
  return (
    <div class="mcp-servers" data-mcp-servers>
      {servers.length === 0 && <p class="hint">No MCP servers: the agent uses only its own tools.</p>}
      {servers.map((server, index) => (
        <McpServerRow
          key={server.key}
          server={server}
          index={index}
          onChange={(change) => update(server.key, change)}
          onRemove={() => onChange(servers.filter((other) => other.key !== server.key))}
        />
      ))}
      <button type="button" onClick={() => onChange([...servers, serverDraft()])}>
        Add MCP server
      </button>
    </div>
  );
}

function McpServerRow(props: {
  server: ServerDraft;
  index: number;
  onChange: (change: Partial<ServerDraft>) => void;
  onRemove: () => void;
}) {
  const { server, onChange } = props;
  const id = (field: string) => `mcp-${props.index}-${field}`;
  const keeping = server.storedAuthorization !== null && !server.forgetAuthorization;
  return (
    <div class="mcp-server" data-mcp-server={props.index}>
      <div class="row spread">
        <strong>{server.serverLabel.trim() || server.serverUrl.trim() || `Server ${props.index + 1}`}</strong>
        <button type="button" onClick={props.onRemove}>
          Remove
        </button>
      </div>
      <TextField
        id={id('url')}
        label="Address"
        placeholder="https://mcp.example.com/mcp"
        value={server.serverUrl}
        onInput={(serverUrl) => onChange({ serverUrl })}
      />
      <TextField
        id={id('label')}
        label="Label"
        value={server.serverLabel}
        onInput={(serverLabel) => onChange({ serverLabel })}
      />
      <TextField
        id={id('description')}
        label="Description"
        value={server.serverDescription}
        onInput={(serverDescription) => onChange({ serverDescription })}
      />
      <TextField
        id={id('tools')}
        label="Allowed tools"
        placeholder="All of the server’s tools"
        value={server.allowedToolNames}
        onInput={(allowedToolNames) => onChange({ allowedToolNames })}
      />
      <div class="field-row">
        <label for={id('authorization')}>Authorization</label>
        <SecretInput
          id={id('authorization')}
          label="Authorization"
          placeholder={
            keeping ? 'Stored; type to replace it' : server.storedAuthorization !== null ? 'Removed on save' : 'None'
          }
          value={server.authorization}
          onInput={(authorization) => onChange({ authorization })}
        />
        {server.storedAuthorization !== null && (
          <button type="button" onClick={() => onChange({ forgetAuthorization: keeping, authorization: '' })}>
            {keeping ? 'Forget' : 'Keep'}
          </button>
        )}
      </div>
      <CheckField
        id={id('risk')}
        label="High risk"
        checked={server.highRisk}
        onChange={(highRisk) => onChange({ highRisk })}
      />
    </div>
  );
}
