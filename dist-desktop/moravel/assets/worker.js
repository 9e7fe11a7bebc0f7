// The engine's background worker: one instance of the WebAssembly engine,
// answering the page's lane messages one at a time.
//   in:  {id, method, input, args}
//   out: {id, ok: true, out, ms} or {id, ok: false, error}
// The module arrives as Base64 text in the global ENGINE_WASM, set by
// engine-wasm.js; it is compiled on the first message and the text dropped.
// Under Node the same code is exported for the command line and the tests.
'use strict';

(function (scope) {
  const WASI_SUCCESS = 0;
  const WASI_EINVAL = 28;
  const WASI_ENOSYS = 52;

  const now = () => scope.performance.now();

  // The WASI functions the module imports: clocks and random bytes for real,
  // an empty environment, output swallowed, anything else "not supported".
  function wasiImports(module, memory) {
    const view = () => new DataView(memory().buffer);
    const real = {
      clock_time_get(id, _precision, out) {
        let ns;
        if (id === 0) ns = BigInt(Date.now()) * 1000000n;
        else if (id >= 1 && id <= 3) ns = BigInt(Math.round(now() * 1e6));
        else return WASI_EINVAL;
        view().setBigUint64(out >>> 0, ns, true);
        return WASI_SUCCESS;
      },
      clock_res_get(id, out) {
        if (id < 0 || id > 3) return WASI_EINVAL;
        view().setBigUint64(out >>> 0, 1000n, true);
        return WASI_SUCCESS;
      },
      random_get(at, size) {
        const bytes = new Uint8Array(memory().buffer, at >>> 0, size >>> 0);
        for (let i = 0; i < bytes.length; i += 65536)
          scope.crypto.getRandomValues(bytes.subarray(i, i + 65536));
        return WASI_SUCCESS;
      },
      args_sizes_get: (count, size) => emptyList(view(), count, size),
      environ_sizes_get: (count, size) => emptyList(view(), count, size),
      args_get: () => WASI_SUCCESS,
      environ_get: () => WASI_SUCCESS,
      fd_write(_fd, iovs, count, written) {
        const v = view();
        let total = 0;
        for (let i = 0; i < count; i++) total += v.getUint32((iovs >>> 0) + i * 8 + 4, true);
        v.setUint32(written >>> 0, total, true);
        return WASI_SUCCESS;
      },
      proc_exit(code) {
        throw new Error('The engine stopped (exit status ' + code + ').');
      },
    };
    const imports = {};
    for (const wanted of WebAssembly.Module.imports(module)) {
      if (wanted.module !== 'wasi_snapshot_preview1' || wanted.kind !== 'function') continue;
      imports[wanted.name] = real[wanted.name] || (() => WASI_ENOSYS);
    }
    return imports;
  }

  function emptyList(view, count, size) {
    view.setUint32(count >>> 0, 0, true);
    view.setUint32(size >>> 0, 0, true);
    return WASI_SUCCESS;
  }

  // The engine's exports behind plain functions of texts, following the
  // module's memory protocol: texts in as (pointer, length) blocks from
  // `alloc`, answers out as a block of a 4-byte little-endian length and the
  // UTF-8 text; every block is handed back with `free`.
  function engineOf(exports) {
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    const toBytes = (x) => (typeof x === 'string' ? encoder.encode(x) : Uint8Array.from(x || []));

    function run(entry, ...parts) {
      const blocks = [];
      const args = [];
      for (const part of parts) {
        const bytes = toBytes(part);
        const at = exports.alloc(bytes.length) >>> 0;
        if (at === 0) throw new Error('The engine ran out of memory.');
        blocks.push(at);
        new Uint8Array(exports.memory.buffer, at, bytes.length).set(bytes);
        args.push(at, bytes.length);
      }
      const answer = entry(...args) >>> 0;
      const size = new DataView(exports.memory.buffer).getUint32(answer, true);
      const text = decoder.decode(new Uint8Array(exports.memory.buffer, answer + 4, size));
      exports.free(answer);
      for (const at of blocks) exports.free(at);
      return text;
    }

    return {
      call: (method, input) => run(exports.call, method, input),
      seal: (plain, pass, salt, nonce) => run(exports.vault_seal, plain, pass, salt, nonce),
      open: (file, pass) => run(exports.vault_open, file, pass),
      forget: () => exports.vault_forget(),
    };
  }

  // Compiles and starts one engine instance from the module's bytes.
  async function startEngine(bytes) {
    const module = await WebAssembly.compile(bytes);
    let instance = null;
    const memory = () => instance.exports.memory;
    instance = await WebAssembly.instantiate(module, {
      wasi_snapshot_preview1: wasiImports(module, memory),
    });
    instance.exports._initialize();
    return engineOf(instance.exports);
  }

  // Answers one lane message with the engine; a throw becomes ok false.
  function handle(engine, message) {
    const started = now();
    try {
      const { method, args } = message;
      let out;
      if (method === 'vault_seal') out = engine.seal(args.plain, args.pass, args.salt, args.nonce);
      else if (method === 'vault_open') out = engine.open(args.file, args.pass);
      else if (method === 'vault_forget') {
        engine.forget();
        out = '{"ok":true}';
      } else out = engine.call(method, message.input == null ? '{}' : message.input);
      return { id: message.id, ok: true, out, ms: now() - started };
    } catch (e) {
      return { id: message.id, ok: false, error: String((e && e.message) || '') };
    }
  }

  function decodeBase64(text) {
    const binary = scope.atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { startEngine, handle };
    return;
  }

  // The engine script carries the same build tag as this one.
  scope.importScripts(new URL('engine-wasm.js' + scope.location.search, scope.location.href).href);
  let ready = null;
  scope.onmessage = async (event) => {
    const message = event.data;
    if (!ready) {
      const text = scope.ENGINE_WASM;
      delete scope.ENGINE_WASM;
      ready = Promise.resolve().then(() => startEngine(decodeBase64(text)));
    }
    let engine;
    try {
      engine = await ready;
    } catch (e) {
      scope.postMessage({ id: message.id, ok: false, error: String((e && e.message) || '') });
      return;
    }
    scope.postMessage(handle(engine, message));
  };
})(typeof self === 'object' ? self : globalThis);
