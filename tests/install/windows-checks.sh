#!/usr/bin/env bash
# The Windows program as it is delivered, judged from Linux with MinGW's binutils, and its
# installer run under Wine as a user would run it. One check a call:
#
#     windows-checks.sh program    EXE             a GUI program importing Windows' own DLLs only
#     windows-checks.sh package    BUILD_DIR OUT   make the ZIP and the installer into OUT
#     windows-checks.sh zip        OUT             the ZIP holds the program and its read-me only
#     windows-checks.sh installer  OUT             its manifest asks for no administrator rights;
#                                                  under Wine, in a private prefix on a private X
#                                                  screen: a silent install for the current user,
#                                                  the Start-menu entry, the registered
#                                                  uninstaller; the installed program starts and
#                                                  ends with 0 when its window is closed (Alt+F4);
#                                                  the uninstaller takes it all away again
#
# The version comes from the environment: VERSION.
set -euo pipefail

check=$1
shift
version=${VERSION:?}
objdump=x86_64-w64-mingw32-objdump
package=Quorvel-$version-win64

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The DLLs a program that runs on any Windows may import: the system's own. MinGW's static
# runtime leaves msvcrt, which every Windows has; its C++ and thread runtimes must not be needed.
system_dll() {
    local name=${1,,}
    case $name in
    kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | msvcrt.dll | advapi32.dll | \
        shell32.dll | ole32.dll | oleaut32.dll | oleacc.dll | uxtheme.dll | dwmapi.dll | imm32.dll | \
        api-ms-win-*.dll)
        return 0
        ;;
    esac
    return 1
}

check_program() {
    local exe=$1 headers dlls dll
    headers=$("$objdump" -p "$exe") || fail "$objdump cannot read $exe"
    grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
        fail "not a GUI program: $(grep '^Subsystem' <<<"$headers")"
    grep -Eq '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' <<<"$headers" || fail "not 64-bit"
    dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
    echo "$exe imports:" $dlls
    [ -n "$dlls" ] || fail "no imports read"
    for dll in $dlls; do
        system_dll "$dll" || fail "imports $dll, which is not Windows' own"
    done
}

# A private X server for Wine's windows, its number in DISPLAY, ended with the check.
start_x_server() {
    local work=$1
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=:$(cat "$work/display")
}

# A Windows path as Wine's programs print it: cmd's echo, without the line end.
windows_value() {
    wine cmd /c echo "$1" | tr -d '\r\n'
}

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'

registered() {
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

check_installer() {
    local out=$1 work setup level appdata folder shortcut program status
    setup=$out/$package-setup.exe
    [ -f "$setup" ] || fail "no $setup; there is: $(ls "$out")"
    work=$out/wine
    rm -rf "$work"
    mkdir -p "$work"

    # No administrator rights asked for: Wine grants them to anyone, so the installer's manifest
    # says it, read from its resources.
    x86_64-w64-mingw32-windres -J coff -i "$setup" -O res -o "$work/setup.res"
    level=$(grep -ao '<requestedExecutionLevel [^>]*>' "$work/setup.res") || fail "no execution level"
    [[ "$level" == *'level="asInvoker"'* ]] || fail "the installer asks for $level"

    export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
    # No Mono or Gecko to offer, and no menu entries of the host's desktop for the Start menu's.
    export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
    xvfb_pid=
    trap 'wineserver -k 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid"' EXIT
    trap 'exit 1' INT TERM
    start_x_server "$work"
    wineboot --init >"$work/wineboot.log" 2>&1 || fail "no Wine prefix: $(cat "$work/wineboot.log")"
    wineserver --wait

    wine "$setup" /S || fail "the silent install ended with $?"
    wineserver --wait

    # Where a per-user install goes, and its Start-menu entry, as this Windows names them.
    appdata=$(windows_value '%LOCALAPPDATA%')
    folder="$appdata\\Programs\\Quorvel"
    shortcut=$(winepath -u "$(windows_value '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvel.lnk")
    program=$(winepath -u "$folder\\Quorvel.exe")
    [ -f "$program" ] || fail "no $folder\\Quorvel.exe; installed: $(find "$WINEPREFIX/drive_c/users" -ipath '*quorvel*')"
    [ -f "$(winepath -u "$folder\\README.txt")" ] || fail "no README.txt"
    [ -f "$shortcut" ] || fail "no Start-menu entry $shortcut"
    strings -a "$shortcut" | grep -Fqx "$folder\\Quorvel.exe" || fail "the Start-menu entry does not start $folder\\Quorvel.exe"

    # Registered for this user alone, with what Settings' list of apps shows.
    [ "$(registered DisplayName)" = Quorvel ] || fail "DisplayName is '$(registered DisplayName)'"
    [ "$(registered DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(registered DisplayVersion)'"
    [ "$(registered Publisher)" = "Quorvel Developers" ] || fail "Publisher is '$(registered Publisher)'"
    [ "$(registered InstallLocation)" = "$folder" ] || fail "InstallLocation is '$(registered InstallLocation)'"
    [ "$(registered UninstallString)" = "\"$folder\\Uninstall.exe\"" ] ||
        fail "UninstallString is '$(registered UninstallString)'"
    ! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel' >/dev/null 2>&1 ||
        fail "registered for all users"

    # The installed program starts, shows its window, and ends with 0 when a person closes it.
    wine "$program" &
    local program_pid=$! window
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) ||
        fail "no window Form1 appeared"
    timeout 10 xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
    xdotool key alt+F4
    for _ in $(seq 300); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program still runs after Alt+F4"
    status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the program ended with $status"

    # The uninstaller the registry names, silently; it goes on from a copy of itself in the
    # temporary folder, so the Wine server tells when it has finished.
    wine "$(winepath -u "$folder\\Uninstall.exe")" /S || fail "the uninstaller ended with $?"
    wineserver --wait
    [ ! -e "$(winepath -u "$folder")" ] || fail "left behind: $(find "$(winepath -u "$folder")")"
    [ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
    ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "still registered"
}

case $check in
program)
    check_program "$1"
    ;;

package)
    build=$1 out=$2
    rm -rf "$out"
    cpack --config "$build/CPackConfig.cmake" -B "$out"
    ;;

zip)
    out=$1
    zip=$out/$package.zip
    [ -f "$zip" ] || fail "no $zip; there is: $(ls "$out")"
    actual=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
    expected=$(printf '%s\n' "$package/Quorvel.exe" "$package/README.txt")
    diff -u <(echo "$expected") <(echo "$actual") || fail "the ZIP's files differ"
    rm -rf "$out/unzipped"
    mkdir "$out/unzipped"
    (cd "$out/unzipped" && cmake -E tar xf "$zip")
    exe=$out/unzipped/$package/Quorvel.exe
    check_program "$exe"
    # Stripped: no debugging information in what is delivered.
    ! "$objdump" -h "$exe" | grep -q '\.debug_' || fail "not stripped"
    grep -q $'\r$' "$out/unzipped/$package/README.txt" || fail "README.txt lacks Windows line ends"
    ;;

installer)
    check_installer "$1"
    ;;

*)
    fail "no check '$check'"
    ;;
esac
