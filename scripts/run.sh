#!/usr/bin/env bash
# Starts the window when there is a display to show it on; otherwise says so and
# shows the command line, which needs no display.
bin=$1
if [ -x "$bin/kwerda" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/kwerda"
  fi
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): the window cannot open here." >&2
  echo "The command line needs no display: $bin/kwerda-cli search -d FOLDER -e EXPRESSION" >&2
fi
exec "$bin/kwerda-cli" --help
