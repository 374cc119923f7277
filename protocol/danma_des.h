#pragma once
// DES (FIPS 46-3) in ECB mode, deciphering only; used for stored blocks such as the beauty
// filter's shaders.

#include <cstddef>

// Mode 0 deciphers ceil(length / 8) blocks of input (a partial last block is zero-filled) into
// output. The last block's final byte is its pad count p: when p < 8 only its first 8 - p bytes
// are written, otherwise nothing of that block. Returns the number of bytes written, or -1 for
// any other mode or a missing argument.
long des_ecb_crypt(const unsigned char* input, unsigned char* output, const unsigned char key[8],
                   size_t length, int mode);
