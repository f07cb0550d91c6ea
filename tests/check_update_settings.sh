#!/usr/bin/env bash
# The update server's build settings as cmake/UpdateSettings.cmake checks them.
# Each case: the address, the key, and whether CMake accepts them.
set -uo pipefail
cmake="$1"
module="$2"
good=$(head -c 32 /dev/urandom | base64 -w0)
cases=(
  "|||accept"                                        # no server, no key
  "https://updates.example.org/||$good|accept"
  "http://127.0.0.1:8080/||$good|accept"
  "https://updates.example.org/|||refuse"          # a server needs the key
  "http://updates.example.org/||$good|refuse"      # plain HTTP off the loopback
  "https://updates.example.org/||$(head -c 31 /dev/urandom | base64 -w0)|refuse"   # 31 bytes
  "https://updates.example.org/||$(head -c 33 /dev/urandom | base64 -w0)|refuse"   # 33 bytes
  "https://updates.example.org/||${good%=}|refuse"                                  # padding cut off
  "https://updates.example.org/||${good:0:42}!!=|refuse"                            # not Base64
  "https://updates.example.org/||AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB=|refuse" # bits past the 32 bytes
  "https://updates.example.org/||$(openssl rand -hex 16 2>/dev/null || echo 0123456789abcdef0123456789abcdef)|refuse" # hex
  "||$(head -c 16 /dev/urandom | base64 -w0)|refuse" # a bad key is refused even without a server
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r url _ key want <<<"$c"
  if "$cmake" -DTB_UPDATE_URL="$url" -DTB_UPDATE_PUBLIC_KEY="$key" -P "$module" >/dev/null 2>&1; then got=accept; else got=refuse; fi
  if [ "$got" != "$want" ]; then
    echo "TB_UPDATE_URL=\"$url\" TB_UPDATE_PUBLIC_KEY=\"$key\": CMake should $want, it did $got"
    failed=1
  fi
done
exit $failed
