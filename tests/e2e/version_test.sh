#!/usr/bin/env bash
# The resources Windows reads from vexo.exe (file properties, the manifest)
# carry the version written in the top CMakeLists.txt's project().
source "$(dirname "$0")/lib.sh"
e2e_start

root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(vexo VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
expect_match "project() names a version" "$version" '^[0-9]+\.[0-9]+\.[0-9]+$'
IFS=. read -r major minor patch <<<"$version"

# windres reads back what the linker put in .rsrc; the manifest comes out as
# quoted lines with doubled quotes.
rc=$(x86_64-w64-mingw32-windres -i "$VEXO_EXE" -J coff -O rc)
manifest=$(sed -n '/RT_MANIFEST/,/^END/p' <<<"$rc" | sed 's/""/"/g')
identity=$(grep -m1 'assemblyIdentity type="win32" name="local.vexo.app"' <<<"$manifest" || true)

expect_eq "FILEVERSION" "$(grep -m1 '^ *FILEVERSION ' <<<"$rc" | tr -d ' ')" "FILEVERSION$major,$minor,$patch,0"
expect_eq "PRODUCTVERSION" "$(grep -m1 '^ *PRODUCTVERSION ' <<<"$rc" | tr -d ' ')" "PRODUCTVERSION$major,$minor,$patch,0"
expect_eq "FileVersion string" "$(grep -m1 'VALUE "FileVersion"' <<<"$rc" | sed 's/^ *//')" "VALUE \"FileVersion\", \"$version\""
expect_eq "ProductVersion string" "$(grep -m1 'VALUE "ProductVersion"' <<<"$rc" | sed 's/^ *//')" "VALUE \"ProductVersion\", \"$version\""
expect_match "manifest identity" "$identity" " version=\"$major\.$minor\.$patch\.0\" "
expect_match "manifest keeps per-monitor-v2 DPI awareness" "$manifest" '<dpiAwareness [^>]*>PerMonitorV2</dpiAwareness>'

finish
