#!/usr/bin/env bash
# Option handling of vexo.exe: help, unknown options and bad values.
source "$(dirname "$0")/lib.sh"
e2e_start

vexo -h
expect_eq "-h exits 0" "$STATUS" 0
expect_match "-h prints the summary" "$ERR" 'Usage of vexo:'
expect_match "summary names a duration option" "$ERR" '-smoke duration'

vexo --help
expect_eq "--help exits 0" "$STATUS" 0

vexo --definitely-not-an-option
expect_eq "unknown option exits 2" "$STATUS" 2
expect_match "unknown option is named" "$ERR" 'flag provided but not defined: -definitely-not-an-option'
expect_match "unknown option prints the summary" "$ERR" 'Open the tray panel'

vexo --smoke soon
expect_eq "bad duration exits 2" "$STATUS" 2

vexo --open-at-login ON
expect_eq "--open-at-login ON exits 1" "$STATUS" 1
expect_match "--open-at-login ON is fatal" "$ERR" '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} --open-at-login must be on or off$'

finish
