#!/usr/bin/env bash
# scripts/check-layers over small trees: it passes on includes that run down
# the layers and fails on one planted include that runs up, or into a folder
# that is no layer. Then it passes on the checkout itself.
set -euo pipefail
SRC="$1"
CHECK="$SRC/scripts/check-layers"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

tree() { # name: a fresh tree with one downward include per layer pair
  rm -rf "$work/$1"
  mkdir -p "$work/$1"/{core,site,rush,app}
  echo '#pragma once' >"$work/$1/core/a.h"
  printf '#include "core/a.h"\n' >"$work/$1/site/b.h"
  printf '#include "site/b.h"\n#include "rush/c.h"\n#include <QString>\n' >"$work/$1/rush/c.cpp"
  printf '#pragma once\n#include "core/a.h"\n' >"$work/$1/rush/c.h"
  printf '#include "rush/c.h"\n' >"$work/$1/app/main.cpp"
}

expect() { # want(pass|fail) case-name
  local status=0
  out=$("$CHECK" "$work/$2" 2>&1) || status=$?
  if { [ "$1" = pass ] && [ "$status" -ne 0 ]; } || { [ "$1" = fail ] && [ "$status" -eq 0 ]; }; then
    echo "FAIL: $2: expected $1, got status $status: $out"
    fail=1
  else
    echo "ok: $2 ($1)"
  fi
}

tree downward
expect pass downward

tree upward
printf '#include "app/main.h"\n' >>"$work/upward/core/a.h"
expect fail upward

tree sideways_skip
printf '#include "rush/c.h"\n' >>"$work/sideways_skip/site/b.h"
expect fail sideways_skip

tree unknown
printf '#include "gadgets/x.h"\n' >>"$work/unknown/rush/c.cpp"
expect fail unknown

tree spaced
printf '#  include  "app/main.h"\n' >>"$work/spaced/site/b.h"
expect fail spaced

if ! "$CHECK" "$SRC" >/dev/null; then
  echo "FAIL: the checkout itself"
  "$CHECK" "$SRC" || true
  fail=1
fi
exit "$fail"
