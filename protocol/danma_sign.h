#pragma once
// The API query signature: prefix + sorted "key=value" pairs + "&auth=" + MD5 hex of
// prefix + query + salt [+ "&" + sorted sign-only pairs].

#include <cstddef>
#include <string>

#include "platform/base/settings.h"
#include "protocol/danma_cipher.h"
#include "protocol/danma_pairs.h"

// Sorts both pair arrays in place and builds the signed query into a new NUL-terminated text
// (*output, freed by the caller with free()). Mode 1 signs with the production salt, mode 2
// with the test salt, any other mode with an empty salt. Returns 0, or -1 (*output null) when
// memory runs out or an argument is missing.
int danma_sign_params(DanmaPair* pairs, size_t count, DanmaPair* signOnly, size_t signOnlyCount,
                      const char* prefix, char** output, int mode);

// params and *signOnly are JSON objects (signOnly nullptr: none). Returns the signed query, or
// the empty text when a dictionary is not an object or memory runs out.
std::string danma_sign_query(const std::string& prefix, const platform::Json& params,
                             const platform::Json* signOnly, int mode);
