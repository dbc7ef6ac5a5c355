import { KeyGate } from '../../controls/key_gate';
import type { RouteInfo } from '../../routes';
import { CloudMachinesPanel } from './cloud_machines';
import { OpenSessionsPanel } from './open_sessions';
import { TerminalsPanel } from './panel';
import { SandboxPanel } from './sandbox';
import { SshTabsPanel } from './ssh_tabs';

// Terminals on this machine and over SSH on cloud machines, and the container sandbox agents
// can work in.
export function TerminalView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <TerminalsPanel />
      <SshTabsPanel />
      <OpenSessionsPanel />
      <KeyGate
        holds={(s) => s.trellion}
        what="Cloud machines need a Trellion AI key"
        place="Trellion AI"
        legend="Cloud machines"
        panel="cloud-machines"
      >
        <CloudMachinesPanel />
      </KeyGate>
      <SandboxPanel />
    </section>
  );
}
