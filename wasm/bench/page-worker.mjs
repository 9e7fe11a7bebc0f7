// The page's worker.js in a Node worker thread, run as a browser runs it: its
// own global scope with importScripts, so it loads engine-wasm.js, decodes
// the module's Base64 text and starts the engine exactly as in the page.
// workerData: { workerJs, engineWasmJs } (file paths).
import { readFileSync } from 'node:fs';
import { parentPort, workerData } from 'node:worker_threads';
import vm from 'node:vm';

const { workerJs, engineWasmJs } = workerData;
const base = 'http://bench.invalid/assets/';
const scope = vm.createContext({
  URL,
  TextEncoder,
  TextDecoder,
  WebAssembly,
  atob,
  crypto: globalThis.crypto,
  performance,
  location: new URL('worker.js?v=bench', base),
  postMessage: (message) => parentPort.postMessage(message),
});
scope.self = scope;
scope.importScripts = (url) => {
  if (!url.startsWith(`${base}engine-wasm.js`)) throw new Error(`the worker imported ${url}`);
  vm.runInContext(readFileSync(engineWasmJs, 'utf8'), scope, { filename: engineWasmJs });
};
vm.runInContext(readFileSync(workerJs, 'utf8'), scope, { filename: workerJs });
parentPort.on('message', (data) => scope.onmessage({ data }));
