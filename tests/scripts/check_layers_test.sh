#!/usr/bin/env bash
# scripts/check-layers on a tree of two tiers, the lower of two floors: what it lets pass, what it names, and how.
set -uo pipefail
checker="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0
expect() { # expect NAME WANTED_EXIT [TEXT...]: the checker's exit code and lines it prints
  local name="$1" wanted="$2"; shift 2
  local out rc
  out="$(python3 "$tree/scripts/check-layers" 2>&1)"; rc=$?
  if [ "$rc" != "$wanted" ]; then echo "FAIL $name: exit $rc, wanted $wanted"; echo "$out"; failures=$((failures + 1)); return; fi
  for text in "$@"; do
    if ! grep -qF -- "$text" <<<"$out"; then echo "FAIL $name: no line with '$text' in:"; echo "$out"; failures=$((failures + 1)); return; fi
  done
}

mkdir -p "$tree/scripts" "$tree/low/common" "$tree/low" "$tree/high" "$tree/tests"
cp "$checker" "$tree/scripts/check-layers"
cat >"$tree/README.md" <<'MD'
# A tree
## Layout
| tier | folders | what they hold |
|---|---|---|
| 1 | `low/` | the bottom tier |
| 2 | `high/` | the top tier |

Floors of `low/`, from the bottom:

1. `low/common/` — the bottom
2. `low/` — above it, beside `low/common/`

Floors of `high/`, from the bottom:

1. `high/`, `tests/` — the top
## Names
| 9 | `other/` | a table of another section is not read |
1. `other/` — nor a list
MD
echo '#pragma once' >"$tree/low/common/Base.h"
echo '#pragma once' >"$tree/low/Low.h"
printf '#include "low/common/Base.h"\n#include "low/Low.h"\n#include "high/High.h"\n' >"$tree/high/High.cpp"
echo '#pragma once' >"$tree/high/High.h"
printf '#include "high/High.h"\n' >"$tree/tests/any_test.cpp"
git -C "$tree" init -q
expect "down and level includes, tests unchecked" 0

# One floor up, from a longer entry than the one it sits under; the folder named only in
# the description of a floor gives it no floor.
printf '// the base\n#include <vector>\n#include "low/Low.h"\n' >"$tree/low/common/Up.cpp"
expect "an include one floor up" 1 'low/common/Up.cpp:3: includes "low/Low.h" (low/, low/ floor 2) from low/common/ (low/ floor 1): up a floor'
rm "$tree/low/common/Up.cpp"

# One tier up, from the top floor of the lower tier to the bottom floor of the upper one.
printf '#include <high/High.h>\n' >"$tree/low/Up.cpp"
expect "an include one tier up" 1 'low/Up.cpp:1: includes <high/High.h> (high/, high/ floor 1) from low/ (low/ floor 2): up a tier'
rm "$tree/low/Up.cpp"

# A generated header (not in the tree) and a bare name are not ours to check.
printf '#include "ui_Window.h"\n#include "high/moc_High.cpp"\n' >"$tree/low/Gen.cpp"
expect "includes of files outside the tree" 0
rm "$tree/low/Gen.cpp"

# Code in a folder the table doesn't name, and an include of it.
mkdir -p "$tree/other"
echo '#pragma once' >"$tree/other/Other.h"
printf '#include "other/Other.h"\n' >"$tree/high/UsesOther.cpp"
expect "a folder without a floor" 1 "other/Other.h: its folder has no floor" \
  'high/UsesOther.cpp:1: includes "other/Other.h", whose folder has no floor'

echo "$((5 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
