// The URL standard's reading of each address: node parse.mjs <addresses.json>
// Prints a JSON array with, per address, {"href", "protocol", "hostname"} or null when it does
// not parse.
import { readFileSync } from "node:fs";
import { URL } from "whatwg-url";

const addresses = JSON.parse(readFileSync(process.argv[2], "utf8"));
const read = addresses.map((address) => {
  try {
    const url = new URL(address);
    return { href: url.href, protocol: url.protocol, hostname: url.hostname };
  } catch {
    return null;
  }
});
process.stdout.write(JSON.stringify(read));
