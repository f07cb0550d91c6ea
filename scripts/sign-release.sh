#!/usr/bin/env bash
# Signs a Tarnbrook release for the auto-update and prints the answer the update server gives to its query.
#
#   scripts/sign-release.sh [--keys DIR] ARCHIVE VERSION
#
# ARCHIVE is the download (a ZIP holding the program file "tarnbrook" and whatever goes beside it, or the program
# file alone); VERSION is its product version, MAJOR.MINOR as the program reports it (for example 1.12).
# The first run makes the Ed25519 key pair in DIR (default ~/.tarnbrook-release-keys): update-secret.pem stays
# there and must never be published; update-public.b64 is the value of the build setting TB_UPDATE_PUBLIC_KEY.
# Needs OpenSSL 3.
set -euo pipefail

keys="${HOME}/.tarnbrook-release-keys"
if [ "${1:-}" = "--keys" ]; then
  keys="$2"
  shift 2
fi
if [ $# -ne 2 ]; then
  sed -n '4,11p' "$0" >&2
  exit 2
fi
archive="$1"
version="$2"
[ -f "$archive" ] || { echo "sign-release: no such file: $archive" >&2; exit 1; }
[[ "$version" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "sign-release: the version must look like 1.12" >&2; exit 1; }

secret="$keys/update-secret.pem"
public="$keys/update-public.b64"
if [ ! -f "$secret" ]; then
  mkdir -p "$keys"
  chmod 700 "$keys"
  (umask 077 && openssl genpkey -algorithm ED25519 -out "$secret")
  # The raw 32-byte public key is the last 32 bytes of its DER form.
  openssl pkey -in "$secret" -pubout -outform DER | tail -c 32 | base64 -w0 >"$public"
  echo >>"$public"
  echo "sign-release: made a new key pair in $keys" >&2
  echo "sign-release: build with -DTB_UPDATE_PUBLIC_KEY=$(cat "$public")" >&2
fi

signature=$(openssl pkeyutl -sign -rawin -inkey "$secret" -in "$archive" | base64 -w0)
size=$(stat -c %s "$archive")
released=$(date -u +%Y-%m-%dT%H:%M:%SZ)
printf '{"LastUpdate": "%s", "FileInfo": {"ProductVersion": "%s"}, "DownloadSize": %s, "Signature": "%s"}\n' \
  "$released" "$version" "$size" "$signature"
