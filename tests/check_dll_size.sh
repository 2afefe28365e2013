#!/usr/bin/env bash
# check_dll_size.sh DLL [LIMIT_BYTES]
# Passes when the DLL is at most LIMIT_BYTES (96 KiB unless given): it is loaded into every
# process that uses the class, often only to make one object.
set -euo pipefail
dll=$1
limit=${2:-98304}
size=$(stat -c %s "$dll")
if [ "$size" -gt "$limit" ]; then
    echo "$(basename "$dll") is $size bytes, more than the $limit allowed"
    exit 1
fi
echo "$(basename "$dll") is $size bytes, $((limit - size)) below the limit of $limit"
