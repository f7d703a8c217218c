#!/usr/bin/env bash
# Makes the Wine prefix template the end-to-end scripts copy, once per
# Windows build, before they start side by side.
E2E_NAME=template
source "$(dirname "$0")/lib.sh"
e2e_template
echo "template: $E2E_TEMPLATE"
