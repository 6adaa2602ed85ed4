#!/usr/bin/env bash
# Fails when a source of tolvo/ includes a header of a higher layer, or a source of tolvo-cli one
# of a package that is not below its own.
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
# The packages of tolvo-cli/internal, top to bottom: a package includes its own headers and those
# of the packages on the lines below it, never one of its own line or above it. tolvo-cli/cmd/ (the
# program's entry) may include any; tolvo-cli/tests/ and tolvo-cli/fuzz/ anything. A new package
# needs a place here.
cli_order=(
  'cmd'                                  # flags and dispatch of the commands
  'initci'
  'inspect validate'
  'preset'
  'gitfs runner'                         # the git directory; the run of a payload
  'export http'                          # the suite export; the sender
  'config'                               # the run input: its records (run_payload.h), the payload
                                         # and directory readers, the suite directory's layout
                                         # (suite_layout.h), the program's version
  'secrets'                              # which values a committed file keeps out, under which
                                         # scoped names, and how a run or an import finds them
  'convert lumo'                         # the importers' model and readers; the script runtime
  'output'                               # the texts of every format, the report writers
  'records logger template snowflake ci' # records: a run's results and what scripts see of it
                                         # (run_records.h, api_records.h)
)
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

cli_ranks=""
for ((i = 0; i < ${#cli_order[@]}; i++)); do
  for p in ${cli_order[i]}; do cli_ranks+="$p:$((${#cli_order[@]} - i)) "; done
done
list tolvo-cli/internal | sort -u >"$files"
list tolvo-cli/cmd | sort -u >>"$files"
xargs -d '\n' awk -v order="$cli_ranks" -v top=$((${#cli_order[@]} + 1)) '
BEGIN {
  split(order, pairs, " ")
  for (i in pairs) { split(pairs[i], kv, ":"); rank[kv[1]] = kv[2] }
  bad = 0
}
# The package of a path below tolvo-cli/: "main" for tolvo-cli/cmd/, the folder for internal/.
function packageOf(path,    parts, n) {
  n = split(path, parts, "/")
  if (parts[1] == "tolvo-cli" && parts[2] == "cmd") return "main"
  if (parts[1] == "tolvo-cli" && parts[2] == "internal" && n > 3) return parts[3]
  if (parts[1] == "internal" && n > 2) return parts[2]
  return ""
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
  from = packageOf(FILENAME)
  dir = FILENAME; sub(/\/[^\/]*$/, "", dir)
  fromRank = from == "main" ? top : (from in rank ? rank[from] : -1)
  if (fromRank < 0 && !(from in reported)) {
    reported[from] = 1
    printf "check-layers: tolvo-cli/internal/%s/ has no place in the package order (scripts/check-layers.sh)\n", from
    bad = 1
  }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  if (fromRank < 0) next
  target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
  if (target ~ /^\.\.?\//) target = normalise(dir "/" target)
  else if (target !~ /^internal\//) next  # beside the file, or outside tolvo-cli: common/, testing/
  to = packageOf(target)
  if (to == from) next
  if (!(to in rank)) {
    printf "%s:%d: %s includes \"%s\" of tolvo-cli/internal/%s/, which has no place in the package order\n", FILENAME, FNR, from, target, to
    bad = 1
  } else if (rank[to] >= fromRank) {
    printf "%s:%d: %s includes \"%s\" of %s, which is not below it in the package order\n", FILENAME, FNR, from, target, to
    bad = 1
  }
}
END { exit bad }
' <"$files" || {
  echo "check-layers: a package of tolvo-cli includes one that is not below it; move what both use down (see the top of this script)"
  exit 1
}
