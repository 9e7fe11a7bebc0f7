/* mbedTLS configuration for sealed files: AES (with tables in read-only
 * memory), the cipher layer, GCM and SHA-256, nothing else. The same
 * configuration builds natively and for WebAssembly, so both run one code
 * path: no AES-NI, no assembly, no platform layer. */
#ifndef KESTROVA_MBEDTLS_CONFIG_H
#define KESTROVA_MBEDTLS_CONFIG_H

#define MBEDTLS_AES_C
#define MBEDTLS_AES_ROM_TABLES
#define MBEDTLS_CIPHER_C
#define MBEDTLS_GCM_C
#define MBEDTLS_SHA256_C

#include "mbedtls/check_config.h"

#endif
