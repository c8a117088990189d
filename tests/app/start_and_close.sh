#!/usr/bin/env bash
# Starts the real program under a virtual X server with a private home and a
# generated database, waits for its main window, starts a second instance
# meanwhile, closes the window as a user does (the window's close, as a
# window manager's close button sends it) and checks what stays behind.
#
#   start_and_close.sh QUORVANE MAKE_FAMILY CLOSE_WINDOW
set -euo pipefail
exe=$1
make_family=$2
close_window=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export TMPDIR=$work/tmp
unset XDG_RUNTIME_DIR
mkdir -p "$HOME" "$TMPDIR"
"$make_family" "$work/family.qvn" 3000 7
cp "$work/family.qvn" "$work/original.qvn"

cat > "$work/inner.sh" <<'INNER'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
# Closes the window as a window manager's close button does, once the splash
# is gone, and checks that the program then ends with 0.
close_and_expect_zero() {
  local pid=$1 wid=$2 what=$3 code
  sleep 4
  "$close_window" "$wid"
  set +e
  for _ in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "$what did not end when its window was closed"; }
  wait "$pid"
  code=$?
  set -e
  [ "$code" -eq 0 ] || fail "$what ended with $code"
}
export QT_QPA_PLATFORM=xcb
exe=$1; work=$2; close_window=$3
source "$4/find_window.sh"
home=$TMPDIR/Quorvane
"$exe" "$work/family.qvn" > "$work/first.log" 2>&1 &
first=$!
wid=$(find_window '^Quorvane - family\.qvn$') || fail "the main window did not come up"
[ -e "$home/Quorvane.(lock)" ] || fail "no lock file while running"
[ -d "$home/Temp" ] || fail "no Temp folder while running"
[ -f "$home/Trace.log" ] || fail "no trace log while running"

# A second start ends at once with 0 and leaves the first instance's log and
# Temp folder alone.
echo "first instance's entry" >> "$home/Trace.log"
touch "$home/Temp/marker"
start=$(date +%s)
set +e
timeout 30 "$exe" "$work/family.qvn" > "$work/second.log" 2>&1
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second instance ended with $second"
[ $(( $(date +%s) - start )) -le 10 ] || fail "the second instance did not end at once"
grep -q "first instance's entry" "$home/Trace.log" || fail "the second instance emptied the trace log"
[ -e "$home/Temp/marker" ] || fail "the second instance touched the Temp folder"
kill -0 "$first" 2>/dev/null || fail "the first instance is gone"

close_and_expect_zero "$first" "$wid" "the program"

# Started again without a file, it opens the database it had open last.
"$exe" > "$work/again.log" 2>&1 &
again=$!
wid=$(find_window '^Quorvane - family\.qvn$') || fail "the last database was not opened again"
close_and_expect_zero "$again" "$wid" "the second run"
INNER

xvfb-run -a -s "-screen 0 1280x900x24" bash "$work/inner.sh" "$exe" "$work" "$close_window" "$(dirname "$0")" || {
  echo "--- program output"; cat "$work/first.log" 2>/dev/null || true; exit 1; }

home=$TMPDIR/Quorvane
fail() { echo "FAIL: $*" >&2; exit 1; }
[ ! -e "$home/Temp" ] || fail "the Temp folder is still there"
[ ! -e "$home/Quorvane.(lock)" ] || fail "the lock file is still there"
[ -f "$home/Trace.log" ] || fail "the trace log is gone"
# The database is unchanged, or saved whole with every person.
if ! cmp -s "$work/family.qvn" "$work/original.qvn"; then
  head -c 200 "$work/family.qvn" | grep -q '<Family' || fail "the saved database does not start with its root"
  grep -q '</Family>' "$work/family.qvn" || fail "the saved database is cut short"
  [ "$(grep -o '<person ' "$work/family.qvn" | wc -l)" -eq "$(grep -o '<person ' "$work/original.qvn" | wc -l)" ] ||
    fail "the saved database lost persons"
fi
grep -q 'FamilyFileName' "$XDG_CONFIG_HOME/Merrowby/Quorvane/registry.xml" || fail "the settings were not saved"
echo "start and close: passed"
