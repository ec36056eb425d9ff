#!/bin/sh
# Runs one Windows program under Wine, quietly, in the user's default prefix.
WINEDEBUG=-all exec wine "$@"
