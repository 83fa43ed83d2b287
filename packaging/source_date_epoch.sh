#!/bin/sh
# The time the package's files and the manuals' dates are given, so that two
# builds of one tree are the same bytes: SOURCE_DATE_EPOCH when it is set,
# else the last commit's time, else (a tree without git) the release day.
#   source_date_epoch.sh SOURCE_DIR RELEASE_EPOCH
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
elif epoch=$(git -C "$1" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
    echo "$epoch"
else
    echo "$2"
fi
