# Sourced: a UTF-8 locale when the environment names none. Wine maps file names to Unix ones
# through the process's locale, and without one it cannot make a file named beyond ASCII.
# C.UTF-8 is built into Debian 12's C library. A locale that is set, LC_ALL or LC_CTYPE above
# all (LC_ALL=ja_JP.UTF-8 gives Wine code page 932), is left as it is.
if [ -z "${LC_ALL:-}" ] && [ -z "${LC_CTYPE:-}" ] && [ -z "${LANG:-}" ]; then
    export LANG=C.UTF-8
fi
