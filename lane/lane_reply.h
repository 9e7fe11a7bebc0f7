#pragma once
// The page lanes' message protocol answered by the native engine library, as
// the page's WebAssembly worker (worker.js) answers it:
//   in:  {"id", "method", "input", "args"} (the salt and nonce of
//        "vault_seal" as arrays of byte values)
//   out: {"id", "ok": true, "out", "ms"} or {"id", "ok": false, "error"}
// Used by the desktop window's native lanes and by wasm/native_lane. Safe to
// call on several threads at once.

#include <nlohmann/json.hpp>

namespace kestrova {

// Never throws: a message that cannot be read or a request the engine could
// not finish is answered with ok false and one sentence.
nlohmann::json lane_reply(const nlohmann::json& message);

} // namespace kestrova
