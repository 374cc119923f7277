#pragma once
// The reversible string cipher: 12 key characters, then the Base64 of an RC4-enciphered
// block of ten "0"s, a 16-character MD5 check and the plaintext.

#include <cstddef>
#include <ctime>
#include <string>

// Alphabet of the key characters (35 characters, no letter i).
extern const char kDanmaKeyAlphabet[];

// Writes count characters of the alphabet and a NUL, drawn from a generator seeded with the
// current time in seconds: calls in the same second give the same characters. The generator
// is local to the call, so threads never share its state.
void danma_random_key(int count, char* output);
// The same, for a given second.
void danma_random_key_at(std::time_t seconds, int count, char* output);

// Copies at most length bytes of text from byte start, then a NUL; writes nothing when start
// lies beyond the end of the text.
void danma_substr(const char* text, size_t start, size_t length, char* output);

// Mode 0 enciphers text under key, mode 1 deciphers. On success returns 0 and a new
// NUL-terminated text in *output that the caller frees with free(); returns -1 (*output null)
// when the text does not decipher and check, memory runs out or the mode is unknown.
int danma_string_cipher(const char* text, const char* key, int mode, char** output);
// Enciphering with given key characters (12 of the alphabet), so a result can be reproduced.
int danma_string_encipher_with(const char* text, const char* key, const char* keyChars,
                               char** output);

// The plaintext, or the empty text when cipherText does not decipher and check.
std::string danma_decrypt(const std::string& cipherText, const std::string& key);
// The cipher text (key characters from the current second).
std::string danma_encrypt(const std::string& plainText, const std::string& key);
