#!/bin/sh
# Enciphers the skin-smoothing shader into the resource the beauty filter loads at run time:
# DES in ECB mode with PKCS#5 padding, keyed by the "gpu.beauty_shader_key" setting.
#   engine/gpu/shaders/make_beauty_shader.sh [settings.json] [output]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
settings=${1:-$root/resources/settings.default.json}
out=${2:-$root/resources/shaders/l_beauty.dat}
key=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["gpu"]["beauty_shader_key"])' "$settings")
openssl enc -des-ecb -nosalt -K "$key" -provider legacy -provider default \
  -in "$here/beauty.fsh" -out "$out"
echo "wrote $out"
