# Sourced: the environment in which our programs run under Wine. WINEPREFIX is the caller's.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEARCH="${WINEARCH:-win32}"
unset DISPLAY WAYLAND_DISPLAY
source "$(dirname "${BASH_SOURCE[0]}")/locale-env.sh"
