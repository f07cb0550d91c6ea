#!/usr/bin/env bash
# Signs a Tarnbrook release for the auto-update and prints the answer the update server gives to its query.
#
#   scripts/sign-release.sh [--keys DIR] [--product GUID] ARCHIVE VERSION
#
# ARCHIVE is the download: a ZIP of the tree below the installation prefix, as "cmake --install" lays it out
# (bin/tarnbrook, bin/tarnbrook-cli, share/...), or the program file alone. VERSION is its product version,
# MAJOR.MINOR as the program reports it (for example 1.12). GUID is the build's TB_UPDATE_GUID (its default when
# not given). The signed manifest names the product, the version, the date, the archive's size and SHA-256 and
# every file with its SHA-256; the program believes nothing else the server says.
# The first run makes the Ed25519 key pair in DIR (default ~/.tarnbrook-release-keys): update-secret.pem stays
# there and must never be published; update-public.b64 is the value of the build setting TB_UPDATE_PUBLIC_KEY.
# Needs OpenSSL 3, sha256sum and (for a ZIP) unzip.
set -euo pipefail

keys="${HOME}/.tarnbrook-release-keys"
product="{29EF5357-76A2-4D34-B611-18615AE79B6F}"
while [ $# -gt 0 ]; do
  case "$1" in
  --keys) keys="$2"; shift 2 ;;
  --product) product="$2"; shift 2 ;;
  *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  sed -n '4,14p' "$0" >&2
  exit 2
fi
archive="$1"
version="$2"
fail() { echo "sign-release: $*" >&2; exit 1; }
[ -f "$archive" ] || fail "no such file: $archive"
[[ "$version" =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail "the version must look like 1.12"
[[ "$product" =~ ^\{?[0-9A-Fa-f]{8}-([0-9A-Fa-f]{4}-){3}[0-9A-Fa-f]{12}\}?$ ]] || fail "the product must be a GUID"
product="{$(echo "$product" | tr -d '{}' | tr a-f A-F)}"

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

sha() { sha256sum | cut -d' ' -f1; }
# The files of the release, each with its SHA-256.
files=""
add_file() { files+="${files:+,}\"$1\":\"$2\""; }
if [ "$(head -c4 "$archive" | od -An -tx1 | tr -d ' \n')" = "504b0304" ]; then
  command -v unzip >/dev/null || fail "unzip is needed to read $archive"
  has_program=0
  while IFS= read -r entry; do
    case "$entry" in */) continue ;; esac
    [[ "$entry" =~ ^[A-Za-z0-9._+@-]+(/[A-Za-z0-9._+@-]+)*$ ]] && [[ ! "$entry" =~ (^|/)\.\.?(/|$) ]] ||
      fail "the entry \"$entry\" is not a plain path below the installation prefix"
    [ "$entry" = bin/tarnbrook ] && has_program=1
    add_file "$entry" "$(unzip -p "$archive" "$entry" | sha)"
  done < <(unzip -Z1 "$archive")
  [ "$has_program" = 1 ] || fail "$archive holds no bin/tarnbrook: zip the tree below the installation prefix"
else
  add_file bin/tarnbrook "$(sha <"$archive")"
fi

manifest=$(mktemp)
trap 'rm -f "$manifest"' EXIT
printf '{"Product":"%s","Version":"%s","Date":"%s","Size":%s,"SHA256":"%s","Files":{%s}}' \
  "$product" "$version" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$(stat -c %s "$archive")" "$(sha <"$archive")" \
  "$files" >"$manifest"
signature=$(openssl pkeyutl -sign -rawin -inkey "$secret" -in "$manifest" | base64 -w0)
printf '{"Manifest": "%s", "Signature": "%s"}\n' "$(base64 -w0 <"$manifest")" "$signature"
