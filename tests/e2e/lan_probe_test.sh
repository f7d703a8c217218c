#!/usr/bin/env bash
# The report's LAN line under Wine: vexo.exe asks the fake networked display
# on 127.0.0.1:6095 (the device's own port) for its name, and reports the
# errors of a refusing, redirecting or absent device.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/tv_lib.sh"
e2e_start

tv_start --name '客厅电视 "Mi"'
vexo --probe --lan-host 127.0.0.1
tv_stop
expect_eq "probe with a device exits 0" "$STATUS" 0
expect_eq "device name line ends the report" "$(tail -n 2 <<<"$OUT")" \
  "$(printf '\n%s' 'Explicit LAN host 127.0.0.1: name="客厅电视 \"Mi\"" error=<nil>')"
expect_eq "one request" "$(tv_requests)" 1

# The same device by its IPv4-mapped IPv6 form, which the address check
# accepts: it must really connect.
tv_start --name 'Mapped'
vexo --probe --lan-host ::ffff:127.0.0.1
tv_stop
expect_eq "mapped address reaches the device" "$(tail -n 1 <<<"$OUT")" \
  'Explicit LAN host ::ffff:127.0.0.1: name="Mapped" error=<nil>'
expect_eq "mapped address: one request" "$(tv_requests)" 1

tv_start --fail redirect
vexo --probe --lan-host 127.0.0.1
tv_stop
expect_match "redirect refused" "$(tail -n 1 <<<"$OUT")" '^Explicit LAN host 127\.0\.0\.1: name="" error=.*mitv: redirects disabled$'
expect_eq "redirect not followed" "$(tv_requests)" 1

tv_start --fail rejected
vexo --probe --lan-host 127.0.0.1
tv_stop
expect_eq "refusal" "$(tail -n 1 <<<"$OUT")" 'Explicit LAN host 127.0.0.1: name="" error=mitv: request rejected'

# A device that drips its answer a byte at a time is cut off by the one
# request deadline.
tv_start --fail drip --name "$(printf 'x%.0s' $(seq 100))"
vexo --probe --lan-host 127.0.0.1
tv_stop
expect_match "slow drip cut off" "$(tail -n 1 <<<"$OUT")" '^Explicit LAN host 127\.0\.0\.1: name="" error=Get .*i/o timeout$'

# Nothing listens now: the error comes back (well within the 4-second
# budget for a refused connection; the bound here is only a sanity guard).
started=$SECONDS
vexo --probe --lan-host 127.0.0.1
expect_eq "no device exits 0" "$STATUS" 0
expect_match "no device: the transport error" "$(tail -n 1 <<<"$OUT")" \
  '^Explicit LAN host 127\.0\.0\.1: name="" error=Get "http://127\.0\.0\.1:6095/request\?action=isalive": dial tcp 127\.0\.0\.1:6095: .+'
expect_match "no device: answered in reasonable time" "$((SECONDS - started))" '^([0-9]|1[0-9])$'

# A failure names the address as it was typed, not the IPv4 it was dialled as.
vexo --probe --lan-host ::ffff:127.0.0.1
expect_match "no device at a mapped address: its own error" "$(tail -n 1 <<<"$OUT")" \
  '^Explicit LAN host ::ffff:127\.0\.0\.1: name="" error=Get "http://\[::ffff:127\.0\.0\.1\]:6095/request\?action=isalive": dial tcp \[::ffff:127\.0\.0\.1\]:6095: .+'

vexo --probe --lan-host 'tv.local'
expect_eq "host names refused" "$(tail -n 1 <<<"$OUT")" 'Explicit LAN host tv.local: name="" error=mitv: enter a literal device IP address'

finish
