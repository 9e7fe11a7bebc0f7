// The engine's entry points as exports of the WebAssembly module.
//
// Memory protocol. Texts cross the boundary as UTF-8 bytes in the module's
// memory:
//  - in: the host asks `alloc(n)` for a block, writes the n bytes there and
//    passes (pointer, n); after the call it frees the block with `free`;
//  - out: `call`, `vault_seal` and `vault_open` return a pointer to an answer
//    block: the text's length in bytes as a 4-byte little-endian integer,
//    then the text; the host reads it and frees the block with `free`.
// Before anything else the host calls the module's `_initialize` once.
// `alloc` returns 0 when the memory cannot grow.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "api.h"
#include "vault.h"

#define KESTROVA_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

std::string_view text(const char* data, std::size_t size) { return {data, size}; }

std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

// The answer block of the protocol above.
char* answer(const std::string& out) {
  const auto size = static_cast<std::uint32_t>(out.size());
  auto* block = static_cast<char*>(std::malloc(sizeof size + out.size()));
  if (block == nullptr) std::abort();
  std::memcpy(block, &size, sizeof size); // wasm32 is little-endian
  std::memcpy(block + sizeof size, out.data(), out.size());
  return block;
}

} // namespace

KESTROVA_EXPORT("alloc") void* kestrova_alloc(std::size_t size) {
  return std::malloc(size == 0 ? 1 : size);
}

KESTROVA_EXPORT("free") void kestrova_free(void* block) { std::free(block); }

KESTROVA_EXPORT("call")
char* kestrova_call(const char* method, std::size_t method_size, const char* input,
                    std::size_t input_size) {
  return answer(kestrova::call(text(method, method_size), text(input, input_size)));
}

KESTROVA_EXPORT("vault_seal")
char* kestrova_vault_seal(const char* plain, std::size_t plain_size, const char* pass,
                          std::size_t pass_size, const std::uint8_t* salt, std::size_t salt_size,
                          const std::uint8_t* nonce, std::size_t nonce_size) {
  return answer(kestrova::vault_seal(text(plain, plain_size), text(pass, pass_size),
                                     bytes(salt, salt_size), bytes(nonce, nonce_size)));
}

KESTROVA_EXPORT("vault_open")
char* kestrova_vault_open(const char* file, std::size_t file_size, const char* pass,
                          std::size_t pass_size) {
  return answer(kestrova::vault_open(text(file, file_size), text(pass, pass_size)));
}

KESTROVA_EXPORT("vault_forget") void kestrova_vault_forget() { kestrova::vault_forget(); }
