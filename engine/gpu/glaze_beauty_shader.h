#pragma once
// The skin-smoothing fragment shader is kept enciphered among the application's resources
// (DES, ECB) and deciphered only when a beauty filter is made. Its key is the "gpu" setting
// "beauty_shader_key" (16 hexadecimal digits).

#include <cstddef>

// A zero-filled buffer holding the shader text, allocated with malloc for the caller, who
// frees it; null (logged) when the resource or the key is missing or the text does not decipher.
unsigned char* GlazeLoadBeautyShader(size_t* length = nullptr);
