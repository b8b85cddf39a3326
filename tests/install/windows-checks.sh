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
#     windows-checks.sh uninstall-running OUT TOOL under Wine likewise, driven by TOOL (built
#                                                  from window_tool.cpp): the installer clicked
#                                                  through, its pages' texts tidy; uninstalling
#                                                  while Quorvel runs: silently it waits, then
#                                                  gives up with 2 and leaves all; asked, the
#                                                  user closes Quorvel and everything goes; a
#                                                  Quorvel closed during the silent wait; what
#                                                  stays named, with the uninstaller left to
#                                                  finish the job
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

# A private Wine prefix in WORK on a private X screen, both ended with the check.
start_wine_session() {
    local work=$1
    export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
    # No Mono or Gecko to offer, and no menu entries of the host's desktop for the Start menu's.
    export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
    xvfb_pid=
    trap 'wineserver -k 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid"' EXIT
    trap 'exit 1' INT TERM
    start_x_server "$work"
    wineboot --init >"$work/wineboot.log" 2>&1 || fail "no Wine prefix: $(cat "$work/wineboot.log")"
    wineserver --wait
}

# Where a per-user install goes, and its Start-menu entry, as this Windows names them: folder
# (Windows' path), shortcut and program (the host's).
installed_paths() {
    appdata=$(windows_value '%LOCALAPPDATA%')
    folder="$appdata\\Programs\\Quorvel"
    shortcut=$(winepath -u "$(windows_value '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvel.lnk")
    program=$(winepath -u "$folder\\Quorvel.exe")
}

check_installer() {
    local out=$1 work setup level status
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

    start_wine_session "$work"

    wine "$setup" /S || fail "the silent install ended with $?"
    wineserver --wait

    installed_paths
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

# The windows' texts, read by window_tool.
window_texts() {
    wine "$window_tool" texts | tr -d '\r'
}

# Waits up to a minute for a window whose caption begins with PREFIX to show an enabled BUTTON
# and a text holding SHOWING, and prints its lines: the window's, then its controls'. (A page's
# buttons are set before its controls are made: the text tells the page is all there.)
wait_for_window() {
    local prefix=$1 button=$2 showing=$3 block
    for _ in $(seq 240); do
        block=$(window_texts | awk -F'\t' -v prefix="$prefix" -v button="$button" -v showing="$showing" '
            function flush() { if (pressable && shown) { printf "%s", block; printed = 1; exit } }
            $1 == "W" { flush(); block = ""; pressable = shown = 0; wanted = index($3, prefix) == 1 }
            { block = block $0 "\n" }
            wanted && $1 == "C" && $2 == "Button" && $3 == "on" && $4 == button { pressable = 1 }
            wanted && $1 == "C" && index($4, showing) > 0 { shown = 1 }
            END { if (!printed && pressable && shown) printf "%s", block }')
        if [ -n "$block" ]; then
            printf '%s\n' "$block"
            return 0
        fi
        sleep 0.25
    done
    fail "no window '$prefix' with a button '$button' and '$showing' appeared; there are: $(window_texts)"
}

# The window's caption is CAPTION exactly, and none of its texts begins or ends with a space or
# holds two in a row. MUI pads one copy of the text at the foot of a page with a space on
# purpose, where the line beside it begins: that one alone is let be.
check_texts() {
    local block=$1 caption=$2 kind class text
    [ "$(head -n 1 <<<"$block" | cut -f 3)" = "$caption" ] ||
        fail "the caption is '$(head -n 1 <<<"$block" | cut -f 3)', not '$caption'"
    while IFS=$'\t' read -r kind class _ text; do
        [ "$kind" = C ] || continue
        [ "$class/$text" != "Static/Quorvel $version " ] || continue
        case $text in
        ' '* | *' ' | *'  '*) fail "in '$caption', the $class text '$text' is not tidy" ;;
        esac
    done <<<"$block"
}

# Clicks BUTTON in the window titled CAPTION.
press() {
    wine "$window_tool" press "$1" "$2" || fail "cannot press '$2' in '$1'"
}

# What of Quorvel is there, one a line: the folder and each file in it, the Start-menu entry,
# the registration.
what_is_there() {
    local dir
    dir=$(winepath -u "$folder")
    if [ -d "$dir" ]; then
        echo folder
        find "$dir" -mindepth 1 -printf 'folder/%P\n' | LC_ALL=C sort
    fi
    [ ! -e "$shortcut" ] || echo shortcut
    ! wine reg query "$uninstall_key" >/dev/null 2>&1 || echo registered
}

# After WHEN, there is exactly what the other arguments name (nothing when there are none).
expect_there() {
    local when=$1 expected actual
    shift
    expected=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort)
    actual=$(what_is_there | LC_ALL=C sort)
    [ "$expected" = "$actual" ] ||
        fail "$when, there is [${actual//$'\n'/, }], not [${expected//$'\n'/, }]"
}

check_uninstall_running() {
    local out=$1 work setup copy status program_pid uninstall_pid block all report named expected
    setup=$out/$package-setup.exe
    window_tool=$2
    [ -f "$setup" ] || fail "no $setup; there is: $(ls "$out")"
    work=$out/wine-uninstall
    rm -rf "$work"
    mkdir -p "$work"
    start_wine_session "$work"
    installed_paths

    # Installed as a user clicks through it; each page is titled "Quorvel Setup", and at its foot
    # is what it installs.
    wine "$setup" &
    local setup_pid=$!
    block=$(wait_for_window 'Quorvel Setup' '&Install' 'Setup will install Quorvel')
    check_texts "$block" 'Quorvel Setup'
    awk -F'\t' -v text="Quorvel $version" '$1 == "C" && $4 == text { found = 1 } END { exit !found }' \
        <<<"$block" || fail "no 'Quorvel $version' at the foot: $block"
    press 'Quorvel Setup' '&Install'
    block=$(wait_for_window 'Quorvel Setup' '&Finish' '&Run Quorvel')
    check_texts "$block" 'Quorvel Setup'
    grep -qxF 'C	Button	on	&Run Quorvel' <<<"$block" || fail "the last page offers no run: $block"
    # Finish with "Run Quorvel" ticked: Quorvel runs from here on.
    press 'Quorvel Setup' '&Finish'
    status=0
    wait "$setup_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the install ended with $status"
    timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' >/dev/null ||
        fail "the last page did not start Quorvel"
    all=(folder folder/Quorvel.exe folder/README.txt folder/Uninstall.exe shortcut registered)
    expect_there 'after the install' "${all[@]}"

    # The uninstaller run as the registry's entry runs it hands over to a copy of itself and ends
    # at once; its own status is seen by running such a copy, with the folder to remove.
    copy=$WINEPREFIX/drive_c/uninstaller/Uninstall.exe
    mkdir -p "$(dirname "$copy")"
    cp "$(winepath -u "$folder\\Uninstall.exe")" "$copy"

    # Silent, while Quorvel runs: it waits, gives up with 2 and leaves all as it was, Quorvel too.
    status=0
    wine "$copy" /S "_?=$folder" || status=$?
    [ "$status" -eq 2 ] || fail "the silent uninstall beside a running Quorvel ended with $status, not 2"
    expect_there 'after the silent uninstall beside a running Quorvel' "${all[@]}"
    window_texts | grep -q '^W	QuorvelForm	Form1$' || fail "Quorvel no longer runs"

    # Asked, it asks to close Quorvel, removing nothing yet. Cancel keeps Quorvel installed: the
    # uninstall says it failed and ends with 1.
    wine "$copy" "_?=$folder" &
    uninstall_pid=$!
    wait_for_window 'Quorvel Uninstall' '&Uninstall' 'Uninstalling from:' >/dev/null
    press 'Quorvel Uninstall' '&Uninstall'
    wait_for_window 'Quorvel Uninstall' '&Retry' 'Quorvel is running' >/dev/null
    press 'Quorvel Uninstall' 'Cancel'
    block=$(wait_for_window 'Quorvel Uninstall' 'Cancel' 'Uninstall was not completed')
    check_texts "$block" 'Quorvel Uninstall'
    grep -qxF 'C	Static	on	Quorvel was not removed.' <<<"$block" || fail "the uninstall does not say it failed: $block"
    press 'Quorvel Uninstall' 'Cancel'
    status=0
    wait "$uninstall_pid" || status=$?
    [ "$status" -eq 1 ] || fail "the uninstall the user cancelled ended with $status, not 1"
    expect_there 'after the user kept Quorvel' "${all[@]}"

    # With Quorvel closed, Retry removes it all, and the uninstall ends with 0.
    wine "$copy" "_?=$folder" &
    uninstall_pid=$!
    block=$(wait_for_window 'Quorvel Uninstall' '&Uninstall' 'Uninstalling from:')
    check_texts "$block" 'Quorvel Uninstall'
    press 'Quorvel Uninstall' '&Uninstall'
    block=$(wait_for_window 'Quorvel Uninstall' '&Retry' 'Quorvel is running')
    check_texts "$block" 'Quorvel Uninstall'
    grep -qF 'Quorvel is running. Close it, then choose Retry' <<<"$block" ||
        fail "the question does not say Quorvel runs: $block"
    expect_there 'while the uninstaller asks' "${all[@]}"
    wine "$window_tool" close QuorvelForm || fail "Quorvel did not end when closed"
    press 'Quorvel Uninstall' '&Retry'
    block=$(wait_for_window 'Quorvel Uninstall' '&Close' 'Uninstall was completed')
    check_texts "$block" 'Quorvel Uninstall'
    grep -qxF 'C	Static	on	Uninstall was completed successfully.' <<<"$block" ||
        fail "the uninstall does not say it succeeded: $block"
    press 'Quorvel Uninstall' '&Close'
    status=0
    wait "$uninstall_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the uninstall after Quorvel was closed ended with $status"
    expect_there 'after the uninstall with Quorvel closed'

    # Silent, and Quorvel closed while it waits: everything goes, and it ends with 0.
    wine "$setup" /S || fail "the silent install ended with $?"
    wineserver --wait
    wine "$program" &
    program_pid=$!
    timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' >/dev/null || fail "no window Form1 appeared"
    wine "$copy" /S "_?=$folder" &
    uninstall_pid=$!
    sleep 2
    kill -0 "$uninstall_pid" 2>/dev/null || fail "the silent uninstall did not wait for Quorvel"
    wine "$window_tool" close QuorvelForm || fail "Quorvel did not end when closed"
    status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "Quorvel ended with $status"
    status=0
    wait "$uninstall_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the silent uninstall that waited for Quorvel ended with $status"
    expect_there 'after the silent uninstall that waited'

    # What is not Quorvel's stays, and is named: here a file of the user's in the folder. The
    # uninstaller and the registration stay with it, and finish the job once it is moved away.
    wine "$setup" /S || fail "the silent install ended with $?"
    wineserver --wait
    echo 'my notes' >"$(winepath -u "$folder")/notes.txt"
    wine "$copy" "_?=$folder" &
    uninstall_pid=$!
    wait_for_window 'Quorvel Uninstall' '&Uninstall' 'Uninstalling from:' >/dev/null
    press 'Quorvel Uninstall' '&Uninstall'
    block=$(wait_for_window 'Quorvel Uninstall' 'OK' 'was not removed completely')
    check_texts "$block" 'Quorvel Uninstall'
    report=$(grep -F 'was not removed completely' <<<"$block" | cut -f 4)
    [ "${report%%␤*}" = 'Quorvel was not removed completely; its uninstaller stays, to be run again. Still there:' ] ||
        fail "the report reads: $report"
    named=${report#*␤}
    named=$(sed '/^$/d' <<<"${named//␤/$'\n'}" | LC_ALL=C sort)
    expected=$(printf '%s\n' "$folder\\Uninstall.exe" "$folder\\notes.txt" | LC_ALL=C sort)
    [ "$named" = "$expected" ] || fail "the report names [${named//$'\n'/, }], not [${expected//$'\n'/, }]"
    press 'Quorvel Uninstall' 'OK'
    block=$(wait_for_window 'Quorvel Uninstall' 'Cancel' 'Uninstall was not completed')
    check_texts "$block" 'Quorvel Uninstall'
    grep -qxF 'C	Static	on	Uninstall was not completed successfully.' <<<"$block" ||
        fail "the uninstall does not say it failed: $block"
    press 'Quorvel Uninstall' 'Cancel'
    status=0
    wait "$uninstall_pid" || status=$?
    [ "$status" -eq 2 ] || fail "the uninstall that left a file ended with $status, not 2"
    expect_there 'after the uninstall that left a file' folder folder/Uninstall.exe folder/notes.txt registered
    rm "$(winepath -u "$folder")/notes.txt"
    wine "$(winepath -u "$folder\\Uninstall.exe")" /S || fail "the uninstaller ended with $?"
    wineserver --wait
    expect_there 'after the uninstall was finished'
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

uninstall-running)
    check_uninstall_running "$1" "$2"
    ;;

*)
    fail "no check '$check'"
    ;;
esac
