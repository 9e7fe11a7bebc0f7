// The WebAssembly engine on the command line, the twin of
// `kestrova-engine call`:
//   node wasm/cli.mjs call METHOD [FILE]
// reads the request record from FILE, or standard input, and prints the
// compact JSON answer and a line feed. Exit status: 0 for an answer, 1 for an
// error answer, 2 for a usage error.
import { readFileSync } from 'node:fs';
import { loadEngine } from './node-engine.mjs';

const usage = 'usage: node wasm/cli.mjs call METHOD [FILE] | --help';
const help = `node wasm/cli.mjs: the Kestrova engine's WebAssembly module on the command line.

  node wasm/cli.mjs call METHOD [FILE]   answer the request METHOD with the request record
                                         read from FILE or standard input
  node wasm/cli.mjs --help               show this text

The module is build/wasm/kestrova.wasm, or the one in the build folder named by
KESTROVA_BUILD. The answer is one line of compact JSON. Exit status: 0 for an
answer, 1 when the answer is an error ({"error": "..."}), 2 for a usage error.
`;

function answer(out) {
  process.stdout.write(out + '\n');
  return out.startsWith('{"error":') ? 1 : 0;
}

async function main(args) {
  if (args[0] === '--help' || args[0] === '-h') {
    process.stdout.write(help);
    return 0;
  }
  if (args[0] !== 'call' || args.length < 2 || args.length > 3) {
    process.stderr.write(usage + '\n');
    return 2;
  }
  const [, method, path] = args;
  let input;
  try {
    input = readFileSync(path === undefined ? 0 : path, 'utf8');
  } catch {
    process.stderr.write(`node wasm/cli.mjs: can't open ${path}\n`);
    return answer(`{"error":"Couldn't read the input: the file can't be opened."}`);
  }
  let engine;
  try {
    engine = await loadEngine();
  } catch (e) {
    process.stderr.write(`node wasm/cli.mjs: ${e.message}\n`);
    return 2;
  }
  return answer(engine.call(method, input));
}

process.exitCode = await main(process.argv.slice(2));
