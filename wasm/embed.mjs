// Wraps the engine module as the page's engine-wasm.js: the module's bytes as
// Base64 text in the global ENGINE_WASM, which the worker decodes and drops.
// node wasm/embed.mjs MODULE.wasm OUT.js
import { readFileSync, writeFileSync, renameSync } from 'node:fs';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node wasm/embed.mjs MODULE.wasm OUT.js');
  process.exit(2);
}
const text = readFileSync(input).toString('base64');
// Written whole or not at all, so a half-written file never ships.
writeFileSync(output + '.part', `self.ENGINE_WASM = "${text}";\n`);
renameSync(output + '.part', output);
