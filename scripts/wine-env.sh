# Sourced by the scripts that run Windows programs under Wine: sets up the environment, prepares
# the Wine prefix once (build-windows/wine-prefix unless TOVANEL_WINEPREFIX names another) and
# starts one persistent wineserver for it, so that each program started later costs a tenth of a
# second instead of seconds. `wineserver -k` (with the same WINEPREFIX) ends it.
# TOVANEL_WINE_GRAPHICS names the prefix's display driver when it is made: "null" (the default:
# windows exist and draw, nobody sees them, no X server needed) or "x11" (on $DISPLAY).
#
#   source scripts/wine-env.sh
_tovanel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${TOVANEL_WINEPREFIX:-$_tovanel_root/build-windows/wine-prefix}
export WINEARCH=win64
_tovanel_graphics=${TOVANEL_WINE_GRAPHICS:-null}
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or Gecko installers at prefix creation; nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

_tovanel_prepare_prefix() {
  # The name changes with what is prepared, so that an older prefix is prepared again.
  local marker=$WINEPREFIX/.tovanel-prepared-2
  [[ -f $marker ]] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  echo "wine-env: preparing the Wine prefix $WINEPREFIX" >&2
  # Alone with the prefix while it is set up: a server of an earlier run would keep it busy.
  wineserver -k 2> /dev/null || true
  wineboot --init > /dev/null 2>&1 || true
  # The user's Desktop, Documents and the like are links into the Linux home folder in a new
  # prefix: shortcuts and files the programs tested here make must stay inside the prefix.
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [[ -L $link ]]; then
      rm -f "$link"
      mkdir -p "$link"
    fi
  done
  local settings
  settings=$(mktemp "${TMPDIR:-/tmp}/tovanel-wine.XXXXXX.reg")
  # A crashing program ends with its exit code instead of opening a dialog that waits forever,
  # and without the debugger Wine starts by default, which takes seconds over its report of the
  # crash and writes it into the output the crash tests read;
  # Windows 10; the installer's font name drawn with the CJK font Debian has; no display driver
  # unless asked for one (the programs tested here need none, and it runs without an X server).
  # regedit reads UTF-16 with its byte-order mark; the Chinese name needs it.
  iconv -f UTF-8 -t UTF-16 > "$settings" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="cmd.exe /c exit"

[HKEY_CURRENT_USER\Software\Wine]
"Version"="win10"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Microsoft YaHei"="WenQuanYi Micro Hei"
"微软雅黑"="WenQuanYi Micro Hei"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="$_tovanel_graphics"
REG
  wine regedit /S "$settings" > /dev/null 2>&1
  rm -f "$settings"
  # Until its server ends, the prefix's registry lives in the server alone; a prefix left
  # without its files on disk would be set up again by every program started.
  wineserver -w
  touch "$marker"
}

_tovanel_prepare_prefix
# Refused (exit 2) when the prefix's server runs already: that one serves.
wineserver -p 2> /dev/null || true
# The first program of a new server finishes the prefix's start (its services), holding on to
# its output meanwhile: started here, it keeps the first test program from waiting on that.
wine cmd /c exit < /dev/null > /dev/null 2>&1 || true
unset -f _tovanel_prepare_prefix
unset _tovanel_root _tovanel_graphics
