#!/bin/sh
# Runs a program pinned to one CPU: the first of those this process may use.
set -eu
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
exec taskset -c "$cpu" "$@"
