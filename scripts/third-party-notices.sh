#!/usr/bin/env bash
# third-party-notices.sh: prints THIRD-PARTY-NOTICES, the notices of what the toolchain links
# into the shipped files, taken from the copyright files of the Debian packages installed here
# (the ones that built them). Fails when a notice is not where those files keep it.
set -euo pipefail
if [ $# -ne 0 ]; then
    echo "usage: third-party-notices.sh > THIRD-PARTY-NOTICES"
    [ "$1" = --help ] && exit 0 || exit 2
fi
gcc=/usr/share/doc/gcc-mingw-w64-base/copyright
mingw=/usr/share/doc/mingw-w64-common/copyright
gpl=/usr/share/common-licenses/GPL-3
for file in "$gcc" "$mingw" "$gpl"; do
    [ -f "$file" ] || { echo "third-party-notices: $file is missing" >&2; exit 1; }
done
version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown; }
# lines FILE FIRST LAST: the lines from the first that is FIRST to the next that is LAST.
lines() {
    local text
    text=$(awk -v first="$2" -v last="$3" '$0 == first { on = 1 } on { print } on && $0 == last { exit }' "$1")
    [ -n "$text" ] && [ "$(tail -n 1 <<<"$text")" = "$3" ] ||
        { echo "third-party-notices: \"$2\" ... \"$3\" not found in $1" >&2; exit 1; }
    printf '%s\n' "$text"
}
# stanza HEADER: the paragraph of the machine-readable copyright file that starts with HEADER.
stanza() {
    local text
    text=$(awk -v header="$1" 'BEGIN { RS = "" } index($0, header "\n") == 1 || $0 == header { print; exit }' "$mingw")
    [ -n "$text" ] || { echo "third-party-notices: no \"$1\" in $mingw" >&2; exit 1; }
    printf '%s\n\n' "$text"
}
rule() { printf '%s\n\n' '=============================================================================='; }

cat <<TEXT
THIRD-PARTY NOTICES

nuvra's own sources are under the MIT licence (LICENSE). Its binaries also carry code of the
toolchain that built them, linked statically:

- every .dll and .exe: the GCC run-time libraries (libgcc, libgcc_eh and the language support
  part of libstdc++), under the GNU General Public License version 3 with the GCC Runtime
  Library Exception, version 3.1; and the mingw-w64 run time (start-up code, libmingw32,
  libmingwex), under the Zope Public License 2.1 and the notices below;
- nuvractl.exe, regscript.exe and sample_client.exe: also the mingw-w64 winpthreads library
  (MIT/expat licence), and libmingwex's number conversions (gdtoa: Lucent and David M. Gay).

Built with GCC for mingw-w64 (Debian package gcc-mingw-w64-base $(version gcc-mingw-w64-base))
and the mingw-w64 run time (Debian package mingw-w64-common $(version mingw-w64-common)). The
texts below are taken from those packages' copyright files.

TEXT
rule
echo "1. GCC run-time libraries"
echo
lines "$gcc" "GCC is Copyright (C) 1986, 1987, 1988, 1989, 1990, 1991, 1992, 1993, 1994," \
      " - libvtv"
echo
lines "$gcc" "GCC RUNTIME LIBRARY EXCEPTION" \
      "requirements of the license of GCC."
echo
rule
echo "2. The mingw-w64 run time"
echo
stanza "Files: *"
stanza "Files: mingw-w64-crt/crt/*"
stanza "Files: mingw-w64-crt/gdtoa/*"
stanza "Files: mingw-w64-crt/gdtoa/qnan.c"
stanza "Files: mingw-w64-libraries/winpthreads/*"
stanza "Files: mingw-w64-libraries/winpthreads/include/pthread.h"
stanza "License: expat"
rule
echo "3. GNU General Public License, version 3 (the licence the exception above refers to)"
echo
cat "$gpl"
