#!/usr/bin/env bash
# Fails when a C++ source of the repository differs from what .clang-format asks for.
# Names the lines that differ; `clang-format -i <file>` mends a file.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed (scripts/install-deps.sh)"; exit 1; }
if git rev-parse --git-dir >/dev/null 2>&1; then
  list() { git ls-files -z '*.cpp' '*.h'; }
else
  list() { find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi
list | xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run -Werror --ferror-limit=3
