# Sourced: PeFileVersion FILE prints the file version of a PE file's version resource as a.b.c.d,
# read on the build host; PeProductVersion FILE the product version. They fail when the file has
# no version resource. The fixed part of the resource follows its signature 0xFEEF04BD: the
# structure's version, then the file version's high and low words, then the product version's.
PeFixedVersion() {  # FILE OFFSET
    local at high low
    at=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$1" | head -n 1 | cut -d: -f1)
    [ -n "$at" ] || return 1
    read -r high low < <(od -An -tu4 -j $((at + $2)) -N 8 "$1")
    echo "$((high >> 16)).$((high & 0xffff)).$((low >> 16)).$((low & 0xffff))"
}
PeFileVersion() { PeFixedVersion "$1" 8; }
PeProductVersion() { PeFixedVersion "$1" 16; }
