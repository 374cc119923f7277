#pragma once
// HMAC (RFC 2104) over SHA-1 and MD5: 64-byte block, a longer key replaced by its digest.

#include <cstddef>

void danma_hmac_sha1(const unsigned char* key, size_t keyLength, const unsigned char* message,
                     size_t messageLength, unsigned char digest[20]);
void danma_hmac_md5(const unsigned char* message, size_t messageLength, const unsigned char* key,
                    size_t keyLength, unsigned char digest[16]);
