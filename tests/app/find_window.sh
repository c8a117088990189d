# shellcheck shell=bash
# Sourced by the tests that run the program under a virtual X server.
# find_window TITLE-REGEX: the id of the program's visible window by its
# title, within 60 s. One search at a time: a search walks the window tree,
# and a window that goes while it walks (the splash) ends that search with an
# X error, so it is asked again.
find_window() {
  local wid=""
  for _ in $(seq 1 120); do
    wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    sleep 0.5
  done
  return 1
}
