# What a run of the end-to-end tests left in CTest's logs, for the test
# command and the soak. Source it; it starts nothing.
# Each takes the build directory whose Testing/Temporary holds the logs.

# e2e_failed <build dir>: the tests the last run failed (or did not run
# because their fixture failed), one a line.
e2e_failed() {
  local log="$1/Testing/Temporary/LastTestsFailed.log"
  [ -f "$log" ] || return 0
  sed -n 's/^[0-9]*://p' "$log"
}

# e2e_output <LastTest.log> <test>: that test's output in the log.
e2e_output() {
  awk -v name="$2" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { current = $3 }
    current == name && /^<end of output>$/ { inside = 0; current = "" }
    inside { print }
    current == name && /^Output:$/ { getline; inside = 1 }' "$1" | tr -d '\r'
}

# e2e_failure_lines <LastTest.log> <test>: the lines that say why it failed:
# its failed checks with what they got, or, when none is there (a time-out,
# a crash), its last lines.
e2e_failure_lines() {
  local out lines
  out=$(e2e_output "$1" "$2")
  lines=$(grep -E '^(FAIL: |[<>] |[0-9]+(,[0-9]+)?[acd][0-9]+)' <<<"$out" || true)
  [ -n "$lines" ] || lines=$(tail -n 8 <<<"$out")
  printf '%s\n' "${lines:-(no output)}"
}
