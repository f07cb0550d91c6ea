#!/usr/bin/env bash
# Checks a built tarnbrook-guide.vsix: its manifest, and the files VS Code puts into its extension folder
# (~/.vscode/extensions/PUBLISHER.NAME-VERSION/ holds the package's extension/ folder), unpacked into a scratch
# home: the entry script, the grammar, the language configuration and the language client it loads.
set -euo pipefail
vsix=$(realpath "${1:?usage: check_vsix.sh tarnbrook-guide.vsix}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -q "$vsix" -d "$tmp/pkg"
fail() { echo "check_vsix: $*" >&2; exit 1; }
manifest="$tmp/pkg/extension.vsixmanifest"
[ -f "$manifest" ] || fail "no extension.vsixmanifest"
[ -f "$tmp/pkg/[Content_Types].xml" ] || fail "no [Content_Types].xml"
json() { node -e "const p=require(process.argv[1]); console.log($2)" "$tmp/pkg/extension/package.json"; }
publisher=$(json x p.publisher) name=$(json x p.name) version=$(json x p.version)
grep -q "Id=\"$name\"" "$manifest" || fail "the manifest does not name $name"
grep -q "Publisher=\"$publisher\"" "$manifest" || fail "the manifest does not name $publisher"
grep -q "Version=\"$version\"" "$manifest" || fail "the manifest does not give version $version"
dest="$tmp/home/.vscode/extensions/$publisher.$name-$version"
mkdir -p "$dest"
cp -r "$tmp/pkg/extension/." "$dest/"
for f in package.json "$(json x p.main)" "$(json x p.contributes.grammars[0].path)" \
         "$(json x p.contributes.languages[0].configuration)" readme.md; do
  [ -f "$dest/${f#./}" ] || fail "$f is missing from the installed extension"
done
node -e "require.resolve('vscode-languageclient/node', { paths: [process.argv[1]] })" "$dest" ||
  fail "vscode-languageclient is not packed"
node -e "JSON.parse(require('fs').readFileSync(process.argv[1]))" "$dest/syntaxes/guide.tmLanguage.json" ||
  fail "the grammar is no JSON"
echo "check_vsix: $publisher.$name-$version installs with $(find "$dest" -type f | wc -l) files"
