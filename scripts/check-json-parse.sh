#!/usr/bin/env bash
# Fails when code of the three programs parses JSON without the depth limit: every text it
# parses may come from outside (a client, a server, a file, a stored body) and may nest deeper
# than a walk of the parsed value can recurse. Parse with common::parseJson
# (common/json/bounded_json.h); a parse of a literal of our own (R"(...)") is let through, and so
# is a line marked "json-depth-checked" whose text was measured just before.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='(^|[^A-Za-z0-9_])(json|Json|JsonDoc|OrderedDoc|OrderedJson|ordered_json|ojson)::parse\('
if git rev-parse --git-dir >/dev/null 2>&1; then
  hits=$(git grep -nE "$pattern" -- tolvo tolvo-cli tolvo-bridge common ':!*/tests/*' ':!common/json/*' || true)
else
  hits=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" tolvo tolvo-cli tolvo-bridge common |
    grep -v '/tests/' | grep -v '^common/json/' || true)
fi
hits=$(printf '%s\n' "$hits" | grep -v 'parse(R"' | grep -v 'json-depth-checked' | grep -v '^$' || true)
if [ -n "$hits" ]; then
  echo "check-json-parse: parse JSON with common::parseJson (common/json/bounded_json.h), which refuses text"
  echo "nested deeper than a walk of it may recurse:"
  printf '%s\n' "$hits"
  exit 1
fi
