#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a temporary prefix and checks what lands there: the programs, the desktop
# entry, the icons, the file types, the metainfo and the man pages, each validated by the desktop's own tools
# when they are installed; then makes the Debian package from the same build and has lintian judge it.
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
  share/doc/tarnbrook/copyright
  lib/tarnbrook/modules/tarnbrook-magick.so
  lib/tarnbrook/modules/tarnbrook-cli-gui.so
  lib/tarnbrook/modules/tarnbrook-update.so
  lib/tarnbrook/modules/tarnbrook-print.so
)
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
[ -x "$prefix/bin/tarnbrook" ] || { echo "bin/tarnbrook is not executable"; exit 1; }
ls "$prefix"/share/man/man1/tarnbrook.1* "$prefix"/share/man/man1/tarnbrook-cli.1* >/dev/null
pngs=$(find "$prefix/share/icons/hicolor" -name "$id.png" | wc -l)
[ "$pngs" -ge 4 ] || { echo "only $pngs PNG icons"; exit 1; }
"$prefix/bin/tarnbrook-cli" --version >/dev/null
# The installed programs find their modules beside them: a screen becomes a GIF through the CLI's module and
# ImageMagick's.
head -c 6912 /dev/zero >"$prefix/check.scr"
"$prefix/bin/tarnbrook-cli" screen "$prefix/check.scr" "$prefix/check.gif"
[ "$(head -c4 "$prefix/check.gif")" = GIF8 ] || { echo "the installed tarnbrook-cli made no GIF"; exit 1; }
rm "$prefix/check.scr" "$prefix/check.gif"
# The CLI itself links no Qt GUI; its commands that lay out text are its module's, in a GUI application of its own.
printf '@NODE MAIN\r\nhello\r\n' >"$prefix/check.gde"
"$prefix/bin/tarnbrook-cli" pdf "$prefix/check.gde" "$prefix/check.pdf" >/dev/null
[ "$(head -c5 "$prefix/check.pdf")" = %PDF- ] || { echo "the installed tarnbrook-cli made no PDF"; exit 1; }
"$prefix/bin/tarnbrook-cli" render "$prefix/check.gde" | grep -q hello || { echo "the installed tarnbrook-cli rendered nothing"; exit 1; }
rm "$prefix/check.gde" "$prefix/check.pdf"
# The updater's network and signature work and the printer are their modules': the viewer links neither QtNetwork,
# libsodium nor QtPrintSupport, and each module gives the entry the viewer asks for.
if ldd "$prefix/bin/tarnbrook" | grep -E 'libQt6Network|libsodium|libQt6PrintSupport'; then
  echo "bin/tarnbrook links what only its modules need"
  exit 1
fi
for entry in update print; do
  nm -D --defined-only "$prefix/lib/tarnbrook/modules/tarnbrook-$entry.so" | grep -qw "tb_${entry}_api" ||
    { echo "tarnbrook-$entry.so has no entry tb_${entry}_api"; exit 1; }
done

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
  for page in tarnbrook tarnbrook-cli; do
    MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1"* 2>&1 >/dev/null | { ! grep -i warning; }
  done
fi

# The window says which desktop entry it belongs to: the entry's StartupWMClass is the class of the window the
# installed program shows (measured on a virtual display when there is one).
wmclass=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/$id.desktop")
[ -n "$wmclass" ] || { echo "the desktop entry has no StartupWMClass"; exit 1; }
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null; then
  home=$(mktemp -d)
  shown=$(HOME="$home" QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a bash -c '
    "$1" & pid=$!
    win=$(timeout 60 xdotool search --sync --pid "$pid" --onlyvisible --class . 2>/dev/null | head -1)
    [ -n "$win" ] && xprop -id "$win" WM_CLASS
    kill "$pid"' _ "$prefix/bin/tarnbrook" 2>/dev/null || true)
  rm -rf "$home"
  # WM_CLASS(STRING) = "instance", "class"
  class=$(echo "$shown" | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
  [ "$class" = "$wmclass" ] || { echo "the window's class is \"$class\", the entry says \"$wmclass\""; exit 1; }
fi

# The PNG icons end at the key's rounded corner as the SVG does: transparent past it, the rainbow inside it.
if command -v convert >/dev/null; then
  for size in 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] || continue
    alpha() { convert "$png" -format "%[fx:p{$(($1 * size / 128)),$(($2 * size / 128))}.a]" info:; }
    [ "$(alpha 118 118)" = 0 ] || { echo "the $size px icon draws past its rounded corner"; exit 1; }
    [ "$(alpha 112 112)" = 1 ] || { echo "the $size px icon lost the rainbow in its corner"; exit 1; }
  done
fi
echo "install tree OK"

# The Debian package of this build, judged by lintian. Errors and warnings fail; the notes that remain are the
# ones the README explains (Publishing a release), and any other fails too.
if command -v lintian >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  debs=$(mktemp -d)
  trap 'rm -rf "$prefix" "$debs"' EXIT
  (cd "$build" && cpack -G DEB -B "$debs" >"$debs/cpack.log" 2>&1) || { cat "$debs/cpack.log"; exit 1; }
  explained='^I: tarnbrook: hardening-no-fortify-functions '
  report=$(lintian --pedantic --display-info --tag-display-limit 0 "$debs"/*.deb 2>&1 || true)
  echo "$report"
  unexplained=$(echo "$report" | grep -E '^[EWIPX]: ' | grep -Ev "$explained" || true)
  [ -z "$unexplained" ] || { echo "lintian notes the README does not explain:"; echo "$unexplained"; exit 1; }
  echo "lintian OK"
fi
