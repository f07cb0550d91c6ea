#!/usr/bin/env bash
# Builds the extension package tarnbrook-guide.vsix from a clean clone: installs the locked npm packages,
# compiles the TypeScript and packs with @vscode/vsce.
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund
npx tsc -p .
npx vsce package --skip-license --allow-missing-repository -o tarnbrook-guide.vsix
echo "built $(pwd)/tarnbrook-guide.vsix"
