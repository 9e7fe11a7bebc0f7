// The WebAssembly engine under Node, run by the same code as the page's
// worker. The module is taken from the build folder named by the environment
// variable KESTROVA_BUILD, by default the repository's build/.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const worker = createRequire(import.meta.url)(join(root, 'dist-desktop/moravel/assets/worker.js'));

export const { handle } = worker;

export function buildDir() {
  return process.env.KESTROVA_BUILD ? resolve(process.env.KESTROVA_BUILD) : join(root, 'build');
}

export function modulePath() {
  return join(buildDir(), 'wasm', 'kestrova.wasm');
}

export function loadEngine() {
  const path = modulePath();
  if (!existsSync(path))
    throw new Error(`no engine module at ${path}: build it with "cmake --build build --target engine_wasm_js"`);
  return worker.startEngine(readFileSync(path));
}
