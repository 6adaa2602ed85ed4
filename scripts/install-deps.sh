#!/usr/bin/env bash
# Installs every Debian package that building and testing Tolvo needs.
# Idempotent and non-interactive; returns at once when everything is present.
# With --fuzz it also installs the toolchain of tolvo-cli/fuzz/build_fuzzers.sh
# (clang 16 with its sanitizer and libFuzzer runtimes), which CI does not need.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache mold pkg-config git clang-format python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the curl program: the exported cURL commands are run with it
  curl
  # desktop UI
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-svg-dev qt6-webengine-dev
  libqscintilla2-qt6-dev qtkeychain-qt6-dev libgl-dev
  # JavaScript engine
  libjavascriptcoregtk-4.1-dev
  # network, crypto, formats
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libyaml-cpp-dev libyaml-dev
  libcpp-httplib-dev libpugixml-dev libcli11-dev libre2-dev
  # the response decoder (gzip and deflate, br, zstd), which tells a body cut short
  zlib1g-dev libbrotli-dev libzstd-dev
  # running the window without a display (make run), driving it by keys and clicks
  # and taking screenshots of it (xdotool, xwd); the start-up benchmark watches its own X server
  xvfb xauth xdotool x11-apps libxcb1-dev
)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang-16 libclang-rt-16-dev)
fi
# SQLCipher 4.6 (SQLite 3.46) comes from bookworm-backports; bookworm's own is 3.4.
BACKPORTS_PACKAGES=(libsqlcipher-dev)
BACKPORTS_LIST=/etc/apt/sources.list.d/bookworm-backports.sources

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' || echo "$pkg"
  done
}

sqlcipher_is_new_enough() {
  local v
  v=$(dpkg-query -W -f='${Version}' libsqlcipher-dev 2>/dev/null || true)
  [ -n "$v" ] && dpkg --compare-versions "$v" ge 4.6
}

# The MCP tests drive the application's server with the official client library from npm,
# pinned by testing/mcp_client/package-lock.json. Node may come from elsewhere than Debian
# (for example NodeSource, which bundles npm): only a missing node or npm is installed.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi
MCP_CLIENT_DIR="$(cd "$(dirname "$0")/.." && pwd)/testing/mcp_client"
install_mcp_client() {
  local stamp="$MCP_CLIENT_DIR/node_modules/.package-lock.json"
  if [ -f "$stamp" ] && [ ! "$MCP_CLIENT_DIR/package-lock.json" -nt "$stamp" ]; then return 0; fi
  echo "install-deps: npm ci in testing/mcp_client"
  (cd "$MCP_CLIENT_DIR" && npm ci --no-audit --no-fund --loglevel=error)
}

need=$(missing "${PACKAGES[@]}")
if [ -z "$need" ] && sqlcipher_is_new_enough; then
  install_mcp_client
  echo "install-deps: all packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if [ ! -f "$BACKPORTS_LIST" ] && ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "install-deps: adding bookworm-backports"
  $SUDO tee "$BACKPORTS_LIST" >/dev/null <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

$SUDO apt-get update -q
if [ -n "$need" ]; then
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $need
fi
if ! sqlcipher_is_new_enough; then
  $SUDO apt-get install -y -q --no-install-recommends -t bookworm-backports "${BACKPORTS_PACKAGES[@]}"
fi
install_mcp_client
echo "install-deps: done"
