#!/bin/sh
# Checks a manual page: groff formats it as man does for an 80-column
# terminal with every warning on (-ww), and any warning fails; the source
# must be ASCII (the Finnish letters are groff escapes such as \[:a], which
# every man shows, whatever the locale).
#
#   sh check_manual.sh docs/man/laskuri.1
page=$1
[ -r "$page" ] || { echo "$page: cannot be read"; exit 1; }
if LC_ALL=C grep -n '[^ -~]' "$page"; then
  echo "$page: characters other than ASCII on the lines above"
  exit 1
fi
if ! warnings=$(groff -ww -b -z -man -Tutf8 -rLL=80n "$page" 2>&1) || [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  echo "$page: groff warns"
  exit 1
fi
