#!/usr/bin/env bash
# Builds vexo.exe (mingw-w64). Usage: build.sh  → build/windows/vexo.exe
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 4)"
