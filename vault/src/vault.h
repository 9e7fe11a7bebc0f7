#pragma once
// Sealed client files: a plaintext sealed under a passphrase with Argon2id
// and AES-256-GCM into the three-line "SELVANE-1" text format, and opened
// again. Passphrase-derived keys are cached in memory (at most 16, the
// passphrase itself never kept) until `vault_forget`.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

// {"file": the file's text, "ok": true}, or {"error": sentence, "ok": false}.
// `salt` must be 16 fresh random bytes and `nonce` 12.
std::string vault_seal(std::string_view plain, std::string_view pass,
                       std::span<const std::uint8_t> salt, std::span<const std::uint8_t> nonce);

// {"ok": true, "plain": the plaintext}, or {"error": sentence, "ok": false}.
std::string vault_open(std::string_view file, std::string_view pass);

// Empties the key cache.
void vault_forget();

namespace vault {

// Argon2id (version 0x13, one lane) of `pass` and `salt` into a 32-byte key;
// false with `error` set to the library's description when it fails.
bool derive_key(std::string_view pass, std::span<const std::uint8_t> salt, std::uint32_t m_kib,
                std::uint32_t t, std::array<std::uint8_t, 32>& key, std::string& error);

// How many times Argon2 has run in this engine instance (cache hits excluded).
std::uint64_t derivations();

} // namespace vault
} // namespace kestrova
