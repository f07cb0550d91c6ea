#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a temporary prefix and checks what lands there: the programs, the desktop
# entry, the icons, the file types, the metainfo and the man pages, each validated by the desktop's own tools
# when they are installed.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=com.wrenmoor.Tarnbrook
expected=(
  bin/tarnbrook bin/tarnbrook-cli
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/mime/packages/$id.xml
  share/icons/hicolor/scalable/apps/$id.svg
)
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
[ -x "$prefix/bin/tarnbrook" ] || { echo "bin/tarnbrook is not executable"; exit 1; }
ls "$prefix"/share/man/man1/tarnbrook.1* "$prefix"/share/man/man1/tarnbrook-cli.1* >/dev/null
pngs=$(find "$prefix/share/icons/hicolor" -name "$id.png" | wc -l)
[ "$pngs" -ge 4 ] || { echo "only $pngs PNG icons"; exit 1; }
"$prefix/bin/tarnbrook-cli" --version >/dev/null

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml"
fi
if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime" 2>/dev/null
  for g in '*.gde' '*.guide'; do
    grep -qF "text/x-zxnext-guide:$g" "$prefix/share/mime/globs2" || { echo "no glob $g"; exit 1; }
  done
  grep -qF 'application/x-zxnext-guide-binary:*.gdz' "$prefix/share/mime/globs2" || { echo "no glob *.gdz"; exit 1; }
fi
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/tarnbrook.1"* 2>&1 >/dev/null | { ! grep -i warning; }
fi
echo "install tree OK"
