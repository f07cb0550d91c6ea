#!/usr/bin/env bash
# Installs what building and testing Tarnbrook needs on Debian (run as root); safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libmagick++-6.q16-dev imagemagick
  zlib1g-dev libdeflate-dev libsodium-dev
  libmd4c-dev libmd4c-html0-dev # Markdown reader (tarnbrook-cli from-markdown); its HTML renderer for bench/
  qt6-svg-dev shared-mime-info desktop-file-utils appstream dpkg-dev openssl
  lintian # judges the Debian package in the install test
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang
  zip unzip
  fonts-dejavu-core
  chromium # draws the exported web pages for the test that measures their 80 columns
  poppler-utils # pdftotext reads back the text of printed PDF files in the tests
  neovim # its built-in LSP client drives tarnbrook-cli lsp in the tests
  # The journeys and the monkey (tests/journeys): a virtual X server with a window manager, XTest input through
  # xdotool (the monkey: python-xlib), the clipboard through xclip, and the accessibility bus to find controls.
  xvfb openbox xdotool x11-utils xclip dbus at-spi2-core python3 python3-gi gir1.2-atspi-2.0 python3-xlib
  python3-pyatspi # the accessibility test walks the windows as a screen reader does (tests/journeys/access.py)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come from elsewhere than Debian (it does on these machines); only ask Debian for it when absent.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Source Code Pro (SIL OFL) comes from the npm registry; the build works without it when it cannot be fetched.
fonts=third_party/fonts
if [ ! -f "$fonts/SourceCodePro-Regular.ttf" ]; then
  mkdir -p "$fonts"
  tmp=$(mktemp -d)
  if (cd "$tmp" && timeout 120 npm pack --silent source-code-pro >/dev/null 2>&1); then
    tar -xzf "$tmp"/source-code-pro-*.tgz -C "$tmp"
    for f in Regular Medium Black; do
      cp "$tmp/package/TTF/SourceCodePro-$f.ttf" "$fonts/" 2>/dev/null || true
    done
    cp "$tmp/package/LICENSE.md" "$fonts/SourceCodePro-LICENSE.md" 2>/dev/null || true
  else
    echo "setup: could not fetch the Source Code Pro fonts; building without them" >&2
  fi
  rm -rf "$tmp"
fi

# The VS Code extension's packages (locked in editors/vscode/package-lock.json): its build, and the protocol
# libraries the language server's client test runs on. The rest of the build does not need them.
if [ ! -d editors/vscode/node_modules/vscode-jsonrpc ]; then
  (cd editors/vscode && timeout 300 npm ci --no-audit --no-fund >/dev/null 2>&1) ||
    echo "setup: could not install the npm packages of editors/vscode; the node client test is left out" >&2
fi
