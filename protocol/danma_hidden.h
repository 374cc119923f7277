#pragma once
// The library's shared secrets with the platform's servers (salts and the signature hash
// key). They come from the "protocol" section of the settings and are built into a caller's
// buffer only while they are needed.

#include <cstddef>

enum class DanmaHidden {
  SignSaltProduction,
  SignSaltTest,
  KeepliveSaltProduction,
  KeepliveSaltTest,
  LoginSaltProduction,
  LoginSaltTest,
  SignatureHashKey,
};

// Zeroes the 256-byte buffer, writes the value (at most 32 bytes) and returns its length.
// A value longer than 32 bytes is refused: logged (without the value) and treated as empty.
size_t danma_hidden_value(DanmaHidden which, char out[256]);
