#!/usr/bin/env bash
# Checks the end-to-end scripts for pointer moves at literal coordinates: a
# test aims at an element by the flyout's layout (its label) or at a place
# it measured (a window's geometry), never at numbers that hold only for
# today's layout. Prints each offending line; fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
python3 - "$root"/tests/e2e/*.sh <<'PY'
import re, shlex, sys

# The options of xdotool mousemove that take no coordinate of their own.
OPTIONS_WITH_VALUE = {"--window", "--screen", "--delay"}
OPTIONS = {"--sync", "--clearmodifiers", "--polar"}
literal = re.compile(r'^-?\d+$|^\$\(\(\s*-?\d+\b')  # 40, or $((150 + n))

bad = []
for path in sys.argv[1:]:
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        code = line.split("#", 1)[0] if not line.lstrip().startswith("#") else ""
        for m in re.finditer(r'\bmousemove\b(.*)', code):
            try:
                words = shlex.split(m.group(1), posix=False)
            except ValueError:
                words = m.group(1).split()
            i = 0
            while i < len(words) and words[i].startswith("--"):
                i += 2 if words[i] in OPTIONS_WITH_VALUE else 1
            coords = [w.strip('"') for w in words[i:i + 2]]
            if any(literal.match(c) for c in coords):
                bad.append(f"{path}:{n}: {line.strip()}")
if bad:
    print("\n".join(bad))
    print(f"pointer moves at literal coordinates: {len(bad)} (aim by label or measured geometry)", file=sys.stderr)
    sys.exit(1)
print("every pointer move in tests/e2e aims at a label or a measured place")
PY
