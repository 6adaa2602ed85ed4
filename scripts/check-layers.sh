#!/usr/bin/env bash
# Fails when a source of tolvo/ includes a header of a higher layer, or when a package of
# tolvo-cli that the commands and the run input build on includes one of internal/config/.
#
# The layers, top to bottom (a folder may include its own layer and every layer below it):
#   7  app/ and the files at the top of tolvo/ (main, root window, composition root)
#   6  presentation/
#   5  services/ features/ domain/
#   4  repository/
#   3  network/ log_shipping/
#   2  utils/
#   1  data/ core/
#   0  model/
# tolvo/tests/ may include anything. A new folder of tolvo/ needs a place in the table below.
#
# tolvo-cli: internal/config/ reads the run input for the commands, above the importers (convert,
# snowflake), the git directory (gitfs, export) and the runner (runner, http, template, output,
# lumo, logger). Those include nothing of config/ but the records of a run it still holds
# (run_payload.h, and payload_reader.h for the exported suite) and the program's version
# (version.h, which the sender puts in its User-Agent).
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --git-dir >/dev/null 2>&1; then
  list() { git ls-files -co --exclude-standard -- "$1/*.h" "$1/*.cpp"; }
else
  list() { find "$1" \( -name '*.cpp' -o -name '*.h' \) -print; }
fi

files=$(mktemp)
trap 'rm -f "$files"' EXIT
list tolvo | sort -u >"$files"

grep -v '^tolvo/tests/' "$files" | xargs -d '\n' awk -v files="$files" '
BEGIN {
  while ((getline f < files) > 0) { sub(/^tolvo\//, "", f); known[f] = 1 }
  split("model:0 data:1 core:1 utils:2 network:3 log_shipping:3 repository:4 " \
        "services:5 features:5 domain:5 presentation:6 app:7", pairs, " ")
  for (i in pairs) { split(pairs[i], kv, ":"); rank[kv[1]] = kv[2] }
  bad = 0
}
# The layer folder of a path below tolvo/, or "" for a file at the top of tolvo/.
function layerOf(path,    parts, n) {
  n = split(path, parts, "/")
  return n > 1 ? parts[1] : ""
}
# A path with "." and ".." steps taken.
function normalise(path,    parts, out, n, m, i) {
  n = split(path, parts, "/"); m = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "." || parts[i] == "") continue
    if (parts[i] == "..") { if (m > 0) m--; continue }
    out[++m] = parts[i]
  }
  path = ""
  for (i = 1; i <= m; i++) path = path (i > 1 ? "/" : "") out[i]
  return path
}
FNR == 1 {
  file = FILENAME; sub(/^tolvo\//, "", file)
  dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
  from = layerOf(file)
  fromRank = from == "" ? 7 : (from in rank ? rank[from] : -1)
  if (fromRank < 0 && !(from in reported)) {
    reported[from] = 1
    printf "check-layers: tolvo/%s/ has no place in the layer order (scripts/check-layers.sh)\n", from
    bad = 1
  }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  if (fromRank < 0) next
  target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
  # A quoted include is looked up beside the including file first, then from tolvo/.
  besides = normalise((dir == "" ? "" : dir "/") target)
  if (target ~ /^\.\.?\// || besides in known) target = besides
  to = layerOf(target)
  if (!(to in rank)) next  # outside tolvo/: common/, testing/, third-party headers
  if (rank[to] > fromRank) {
    printf "%s:%d: %s/ includes \"%s\" of the higher layer %s/\n", FILENAME, FNR, from == "" ? "tolvo" : from, target, to
    bad = 1
  }
}
END { exit bad }
' || {
  echo "check-layers: a layer includes a higher one; move the code down or the include up (see the top of this script)"
  exit 1
}

cli_lower='convert|snowflake|gitfs|export|runner|http|template|output|lumo|logger'
cli_allowed='run_payload\.h|payload_reader\.h|version\.h'
cli_bad=$(list tolvo-cli/internal | sort -u | grep -E "^tolvo-cli/internal/($cli_lower)/" |
  xargs -r -d '\n' grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"internal/config/' |
  grep -vE "\"internal/config/($cli_allowed)\"" || true)
if [ -n "$cli_bad" ]; then
  printf '%s\n' "$cli_bad"
  echo "check-layers: a package of tolvo-cli below the run input includes internal/config/; move the code down (see the top of this script)"
  exit 1
fi
