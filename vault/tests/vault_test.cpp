#include "vault.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mbedtls/gcm.h>
#include <mbedtls/sha256.h>
#include <nlohmann/json.hpp>

#include "base64.h"

namespace kestrova {
namespace {

using nlohmann::json;

std::string hex(const std::uint8_t* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

const std::vector<std::uint8_t> kSalt = bytes(16, 1);
const std::vector<std::uint8_t> kNonce = bytes(12, 100);

std::string sealed_file(const std::string& plain, const std::string& pass,
                        const std::vector<std::uint8_t>& salt = kSalt,
                        const std::vector<std::uint8_t>& nonce = kNonce) {
  const json out = json::parse(vault_seal(plain, pass, salt, nonce));
  EXPECT_EQ(out["ok"], true) << out.dump();
  return out.value("file", "");
}

std::string open_error(const std::string& file, const std::string& pass) {
  const json out = json::parse(vault_open(file, pass));
  return out["ok"] == true ? "" : out["error"].get<std::string>();
}

TEST(VaultPrimitives, KnownAnswers) {
  // SHA-256 of "abc" (FIPS 180-4).
  std::array<std::uint8_t, 32> digest{};
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  ASSERT_EQ(mbedtls_sha256_ret(abc, 3, digest.data(), 0), 0);
  EXPECT_EQ(hex(digest.data(), 32),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // AES-256-GCM test cases 13 and 14 of the GCM standard: zero key and IV.
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 12> iv{};
  std::array<std::uint8_t, 16> plain{}, cipher{}, tag{};
  mbedtls_gcm_context gcm;
  mbedtls_gcm_init(&gcm);
  ASSERT_EQ(mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key.data(), 256), 0);
  ASSERT_EQ(mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, 0, iv.data(), 12, nullptr, 0,
                                      nullptr, nullptr, 16, tag.data()),
            0);
  EXPECT_EQ(hex(tag.data(), 16), "530f8afbc74536b9a963b4f1c4cb738b");
  ASSERT_EQ(mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, 16, iv.data(), 12, nullptr, 0,
                                      plain.data(), cipher.data(), 16, tag.data()),
            0);
  EXPECT_EQ(hex(cipher.data(), 16), "cea7403d4d606b6e074ec5d3baf39d18");
  EXPECT_EQ(hex(tag.data(), 16), "d0d1c8a799996bf0265b98b5d48ab919");
  mbedtls_gcm_free(&gcm);

  // Argon2id version 0x13 without secret or associated data: "password",
  // "somesalt", t = 2, m = 65536 KiB, one lane (the reference implementation's
  // own test vector).
  std::array<std::uint8_t, 32> derived{};
  std::string error;
  const std::string salt = "somesalt";
  ASSERT_TRUE(vault::derive_key("password",
                                {reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()},
                                65536, 2, derived, error))
      << error;
  EXPECT_EQ(hex(derived.data(), 32),
            "09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7");
}

TEST(VaultBase64, RoundTripAndFaults) {
  for (std::size_t n : {0U, 1U, 2U, 3U, 4U, 5U, 16U, 28U}) {
    const std::vector<std::uint8_t> data = bytes(n, 250);
    const std::string text = vault::base64_encode(data);
    EXPECT_EQ(text.size() % 4, 0U);
    std::vector<std::uint8_t> back;
    std::string error;
    ASSERT_TRUE(vault::base64_decode(text, back, error));
    EXPECT_EQ(back, data);
  }
  EXPECT_EQ(vault::base64_encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(vault::base64_decode(" Zm9v\r\nYmFy\t", out, error));
  EXPECT_EQ(std::string(out.begin(), out.end()), "foobar");
  EXPECT_FALSE(vault::base64_decode("Zm9v!mFy", out, error));
  EXPECT_EQ(error, "The file is damaged (bad character).");
  EXPECT_FALSE(vault::base64_decode("Zm9vYmF", out, error));
  EXPECT_EQ(error, "The file is damaged (bad length).");
}

TEST(Vault, SealsAndOpens) {
  vault_forget();
  const std::string plain = R"({"household":{"state":"NY"},"note":"café ☕"})";
  const std::string file = sealed_file(plain, "correct horse");
  ASSERT_TRUE(
      file.starts_with("SELVANE-1\n{\"kdf\":\"argon2id\",\"m\":65536,\"t\":3,\"p\":1,\"salt\":\""));
  EXPECT_TRUE(file.ends_with("\n"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
  const std::string salt_b64 = vault::base64_encode(kSalt);
  EXPECT_EQ(salt_b64.size(), 24U);
  EXPECT_NE(file.find("\"salt\":\"" + salt_b64 + "\",\"nonce\":\"" + vault::base64_encode(kNonce) +
                      "\"}"),
            std::string::npos);

  const json opened = json::parse(vault_open(file, "correct horse"));
  EXPECT_EQ(opened, (json{{"ok", true}, {"plain", plain}}));

  // Another salt and nonce: another file that opens too.
  const std::string other = sealed_file(plain, "correct horse", bytes(16, 9), bytes(12, 7));
  EXPECT_NE(other, file);
  EXPECT_EQ(json::parse(vault_open(other, "correct horse"))["plain"], plain);

  // Line endings and white space the format tolerates.
  std::string crlf = file;
  crlf.replace(crlf.find('\n'), 1, "\r\n");
  EXPECT_EQ(open_error("  " + crlf, "correct horse"), "");
  std::string broken_body = file;
  broken_body.insert(broken_body.rfind('\n') - 10, "\n");
  EXPECT_EQ(open_error(broken_body.substr(0, broken_body.size()), "correct horse"), "");
}

TEST(Vault, FailureSentences) {
  vault_forget();
  const std::string file = sealed_file("plain", "12345678");
  const auto header_with = [&](const std::string& header) {
    return "SELVANE-1\n" + header + "\n" + file.substr(file.rfind('\n', file.size() - 2) + 1);
  };
  const std::string salt = vault::base64_encode(kSalt), nonce = vault::base64_encode(kNonce);
  const std::string good = R"({"kdf":"argon2id","m":65536,"t":3,"p":1,"salt":")" + salt +
                           R"(","nonce":")" + nonce + R"("})";
  EXPECT_EQ(open_error(header_with(good), "12345678"), "");
  const struct {
    std::string file;
    const char* error;
  } cases[] = {
      {"", "This isn't an encrypted plan file."},
      {"SELVANE-2\n" + good, "This isn't an encrypted plan file."},
      {"SELVANE-1", "The file's header is damaged."},
      {header_with(R"({"kdf":"argon2id","m":65536,"t":3,"p":1,"salt":")" + salt + R"("})"),
       "The file's header is damaged."},
      {header_with(R"({"kdf":"argon2id","m":65536,"m":65536,"t":3,"p":1,"salt":")" + salt +
                   R"(","nonce":")" + nonce + R"("})"),
       "The file's header is damaged."},
      {header_with(R"({"kdf":"argon2id","m":"65536","t":3,"p":1,"salt":")" + salt +
                   R"(","nonce":")" + nonce + R"("})"),
       "The file's header is damaged."},
      {header_with(good + " x"), "The file's header is damaged."},
      {header_with(R"({"kdf":"argon2id","m":65536,"t":3,"p":1,"salt":")" + salt +
                   R"(","nonce":"AAAA"})"),
       "The file's header is damaged."},
      {header_with(R"({"kdf":"scrypt","m":65536,"t":3,"p":1,"salt":")" + salt + R"(","nonce":")" +
                   nonce + R"("})"),
       "This file was made by a newer version of the app."},
      {header_with(R"({"kdf":"argon2id","m":65536,"t":3,"p":2,"salt":")" + salt + R"(","nonce":")" +
                   nonce + R"("})"),
       "This file was made by a newer version of the app."},
      {header_with(R"({"kdf":"argon2id","m":4096,"t":3,"p":1,"salt":")" + salt + R"(","nonce":")" +
                   nonce + R"("})"),
       "The file asks for unusual key settings; refusing it."},
      {header_with(R"({"kdf":"argon2id","m":65536,"t":20,"p":1,"salt":")" + salt +
                   R"(","nonce":")" + nonce + R"("})"),
       "The file asks for unusual key settings; refusing it."},
      {header_with(R"({"kdf":"argon2id","m":65536,"t":3,"p":1,"salt":"AAAA","nonce":")" + nonce +
                   R"("})"),
       "The file's header is damaged."},
      {header_with(R"({"kdf":"argon2id","m":65536,"t":3,"p":1,"salt":"A!AA","nonce":")" + nonce +
                   R"("})"),
       "The file is damaged (bad character)."},
      {"SELVANE-1\n" + good + "\nAAA\n", "The file is damaged (bad length)."},
      {"SELVANE-1\n" + good + "\n",
       "That passphrase doesn't open this file (or the file was changed)."},
  };
  for (const auto& c : cases) EXPECT_EQ(open_error(c.file, "12345678"), c.error) << c.file;

  EXPECT_EQ(open_error(file, "123456789"),
            "That passphrase doesn't open this file (or the file was changed).");
  // One body character changed, still valid Base64: the passphrase sentence.
  std::string changed = file;
  char& c = changed[changed.size() - 6];
  c = c == 'A' ? 'B' : 'A';
  EXPECT_EQ(open_error(changed, "12345678"),
            "That passphrase doesn't open this file (or the file was changed).");

  // Passphrases are counted in characters, not bytes.
  const auto seal_error = [](const std::string& pass, std::size_t salt_size,
                             std::size_t nonce_size) {
    const json out = json::parse(vault_seal("x", pass, bytes(salt_size, 0), bytes(nonce_size, 0)));
    return out["ok"] == true ? "" : out["error"].get<std::string>();
  };
  EXPECT_EQ(seal_error("ééééééé", 16, 12),
            "Use a passphrase of at least 8 characters."); // 14 bytes
  EXPECT_EQ(seal_error("éééééééé", 16, 12), "");
  EXPECT_EQ(seal_error("12345678", 15, 12), "Internal error: bad salt or nonce length.");
  EXPECT_EQ(seal_error("12345678", 16, 16), "Internal error: bad salt or nonce length.");
}

TEST(Vault, InvalidUtf8OpensWithReplacements) {
  vault_forget();
  const std::string plain = std::string("ok \xff\xfe end \xe2\x82", 11);
  const std::string file = sealed_file(plain, "12345678");
  EXPECT_EQ(json::parse(vault_open(file, "12345678"))["plain"],
            "ok \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD");
}

TEST(Vault, KeyCache) {
  vault_forget();
  const std::uint64_t start = vault::derivations();
  const std::string file = sealed_file("plain", "12345678");
  EXPECT_EQ(vault::derivations(), start + 1);
  EXPECT_EQ(open_error(file, "12345678"), ""); // same passphrase, salt and settings
  EXPECT_EQ(vault::derivations(), start + 1);
  vault_forget();
  EXPECT_EQ(open_error(file, "12345678"), "");
  EXPECT_EQ(vault::derivations(), start + 2);

  // Sixteen more keys push the first one out.
  for (std::uint8_t i = 0; i < 16; ++i)
    sealed_file("x", "12345678", bytes(16, static_cast<std::uint8_t>(40 + i)));
  EXPECT_EQ(vault::derivations(), start + 18);
  EXPECT_EQ(open_error(file, "12345678"), "");
  EXPECT_EQ(vault::derivations(), start + 19);
  vault_forget();
}

// A cached key never opens a file for another passphrase: a copy whose salt
// lost its last byte, tried with that byte added to the passphrase, is
// refused before the cache or Argon2 is reached, in either order of calls.
TEST(Vault, KeyCacheCannotBeConfusedBySaltLength) {
  const std::vector<std::uint8_t> salt = bytes(16, 'a');
  const std::string pass = "12345678";
  const std::string file = sealed_file("plain", pass, salt);
  const std::string salt_b64 = vault::base64_encode(salt);
  const std::string short_b64 =
      vault::base64_encode(std::vector<std::uint8_t>(salt.begin(), salt.end() - 1));
  std::string copy = file;
  copy.replace(copy.find(salt_b64), salt_b64.size(), short_b64);
  const std::string shifted = pass + static_cast<char>(salt.back());
  for (int order = 0; order < 2; ++order) {
    vault_forget();
    if (order == 0) {
      EXPECT_EQ(open_error(file, pass), "");
    }
    const std::uint64_t before = vault::derivations();
    EXPECT_EQ(open_error(copy, shifted), "The file's header is damaged.");
    EXPECT_EQ(vault::derivations(), before);
    if (order == 1) {
      EXPECT_EQ(open_error(file, pass), "");
    }
    EXPECT_EQ(open_error(file, shifted),
              "That passphrase doesn't open this file (or the file was changed).");
  }
  vault_forget();
}

} // namespace
} // namespace kestrova
