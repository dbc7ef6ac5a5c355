// The reference of the tools/call benchmark: the MCP SDK's stdio client starting the reference
// server and calling its echo tool N times. Arguments: the server's script, N. Prints the line of
// bench/support/call_usage.h: CPU time and context switches of this process and of its main
// thread, and the server's CPU time, over the calls.
import { readdirSync, readFileSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [script, count] = process.argv.slice(2);
const calls = Number(count);

// Nanoseconds on a CPU of one thread (its schedstat's first field), or of every thread of a process.
const threadNs = (task) => Number(readFileSync(`${task}/schedstat`, 'utf8').split(' ')[0]);
const processNs = (pid) =>
  readdirSync(`/proc/${pid}/task`).reduce((sum, tid) => {
    try {
      return sum + threadNs(`/proc/${pid}/task/${tid}`);
    } catch {
      return sum;  // a thread that ended meanwhile
    }
  }, 0);
const threadSwitches = (task) => {
  const status = readFileSync(`${task}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]);
  return field('voluntary_ctxt_switches') + field('nonvoluntary_ctxt_switches');
};
const mainThread = `/proc/self/task/${process.pid}`;

function usage(serverPid) {
  const own = process.resourceUsage();
  return {
    at: process.hrtime.bigint(),
    cpuUs: own.userCPUTime + own.systemCPUTime,
    threadCpuUs: threadNs(mainThread) / 1e3,
    serverCpuUs: processNs(serverPid) / 1e3,
    switches: own.voluntaryContextSwitches + own.involuntaryContextSwitches,
    threadSwitches: threadSwitches(mainThread),
  };
}

const client = new Client({ name: 'bench', version: '1.0.0' });
const transport = new StdioClientTransport({ command: 'node', args: [script, 'stdio'], stderr: 'ignore' });
await client.connect(transport);
await client.listTools();
const before = usage(transport.pid);
for (let i = 0; i < calls; i += 1) {
  const result = await client.callTool({ name: 'echo', arguments: { message: `hi ${i}` } });
  if (result.content[0].text !== `Echo: hi ${i}`) throw new Error('bad echo');
}
const after = usage(transport.pid);
const per = (key) => (after[key] - before[key]) / calls;
const wallUs = Number(after.at - before.at) / 1e3 / calls;
console.error(
  `sdk: ${calls} calls, ${wallUs.toFixed(1)} us per call, ${per('cpuUs').toFixed(1)} us CPU per call ` +
    `(thread ${per('threadCpuUs').toFixed(1)}), ${per('switches').toFixed(2)} switches per call ` +
    `(thread ${per('threadSwitches').toFixed(2)}), server ${per('serverCpuUs').toFixed(1)} us CPU per call`,
);
await client.close();
