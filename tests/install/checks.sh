#!/usr/bin/env bash
# What `cmake --install` and the Debian package put in place, judged by the tools desktops and
# Debian judge it with. One check a call:
#
#     checks.sh minimal-build    SOURCE_DIR BUILD_DIR    without tests and benchmarks, nothing of
#                                                        theirs is looked for, and it builds
#     checks.sh without-x11      SOURCE_DIR BUILD_DIR    the Qt backend built without its X11 part:
#                                                        no X11 header in any compile, and the
#                                                        window tests pass
#     checks.sh install          BUILD_DIR PREFIX        install the build into a fresh PREFIX
#     checks.sh files            PREFIX                  exactly the expected files, in their modes
#     checks.sh desktop-entry    PREFIX                  desktop-file-validate, and what it names
#     checks.sh metainfo         PREFIX                  appstreamcli validate, and what it names
#     checks.sh manual           PREFIX                  man renders the page without a warning
#     checks.sh package          BUILD_DIR OUT           build the .deb into OUT, unpack it there
#     checks.sh package-control  OUT                     the package's name, fields, Depends
#     checks.sh package-files    OUT                     its files, owners and modes
#     checks.sh lintian          OUT                     no lintian error
#
# The application id and version come from the environment: APPLICATION_ID, VERSION.
set -euo pipefail

check=$1
shift
id=${APPLICATION_ID:?}
version=${VERSION:?}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Every installed file, below the prefix, with its mode, in the order of `sort -k2`.
expected_files() {
    local size
    {
        echo "0755 bin/Quorvel"
        echo "0644 share/applications/$id.desktop"
        echo "0644 share/doc/quorvel/changelog.gz"
        echo "0644 share/doc/quorvel/copyright"
        for size in 32 64 128 256; do
            echo "0644 share/icons/hicolor/${size}x${size}/apps/$id.png"
        done
        echo "0644 share/man/man1/Quorvel.1.gz"
        echo "0644 share/metainfo/$id.metainfo.xml"
    } | LC_ALL=C sort -k2
}

# The one .deb in OUT, with the name Debian's tools give it.
package_file() {
    local expected
    expected="$1/quorvel_${version}_$(dpkg --print-architecture).deb"
    [ -f "$expected" ] || fail "no $expected; there is: $(ls "$1")"
    echo "$expected"
}

case $check in
minimal-build)
    source=$1 build=$2
    rm -rf "$build"
    # The packages only the tests and benchmarks use count as missing: none may be needed.
    cmake -S "$source" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DQUORVEL_BENCHMARKS=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
    ! grep -E '^(XVFB_EXECUTABLE|GTest_DIR|X11_X11_LIB|benchmark_DIR|Qt6Test_DIR)[:=]' \
        "$build/CMakeCache.txt" || fail "a test or benchmark dependency was looked for"
    cmake --build "$build" --parallel 4
    [ -x "$build/src/app/Quorvel" ] || fail "no program"
    ;;

without-x11)
    source=$1 build=$2
    rm -rf "$build"
    cmake -S "$source" -B "$build" -G Ninja -DQUORVEL_X11=OFF -DQUORVEL_BENCHMARKS=OFF
    cmake --build "$build" --parallel 4 --target Quorvel window_test
    # No command names an X11 or xcb include path or library, and no object read a header of theirs.
    ! ninja -C "$build" -t commands Quorvel window_test |
        grep -E '(-I|-isystem )[^ ]*(xcb|X11)|-l(xcb|X11)|lib(xcb|X11)[^ ]*\.so' ||
        fail "X11 in a command that builds the program"
    ! ninja -C "$build" -t deps | grep -E '/(xcb|X11)/' || fail "an object read an X11 header"
    ! grep -rlE '#include[[:space:]]*<(xcb|X11)/' "$source/src" --include='*.cpp' --include='*.h' |
        grep -v '/src/ui/qt/QtX11.cpp$' || fail "an X11 header outside QtX11.cpp"
    QT_QPA_PLATFORM=offscreen "$build/tests/window/window_test" --gtest_brief=1
    ;;

install)
    build=$1 prefix=$2
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix"
    ;;

files)
    prefix=$1
    actual=$(cd "$prefix" && find . -type f -printf '0%m %P\n' | LC_ALL=C sort -k2)
    diff -u <(expected_files) <(echo "$actual") || fail "the installed files differ"
    [ -z "$(cd "$prefix" && find . ! -type f ! -type d)" ] || fail "links or other non-files"
    ;;

desktop-entry)
    prefix=$1
    entry=$prefix/share/applications/$id.desktop
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate: $report"
    value() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$entry"; }
    [ "$(value Name)" = Quorvel ] || fail "Name is '$(value Name)'"
    [ -n "$(value Comment)" ] || fail "no Comment"
    # It starts the installed program and shows the installed icon.
    [ -x "$prefix/bin/$(value Exec)" ] || fail "Exec '$(value Exec)' is not the installed program"
    [ "$(value Icon)" = "$id" ] || fail "Icon is '$(value Icon)'"
    [ "$(value StartupWMClass)" = Quorvel ] || fail "StartupWMClass is '$(value StartupWMClass)'"
    ;;

metainfo)
    prefix=$1
    metainfo=$prefix/share/metainfo/$id.metainfo.xml
    # Fails on anything above a pedantic hint.
    appstreamcli validate --no-net --strict --explain "$metainfo"
    grep -q "<id>$id</id>" "$metainfo" || fail "the component id is not $id"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ -f "$prefix/share/applications/$launchable" ] || fail "no installed entry '$launchable'"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version"
    ;;

manual)
    prefix=$1
    page=$prefix/share/man/man1/Quorvel.1.gz
    # As Debian's checks render it: every groff warning on, output thrown away.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
    [ -z "$warnings" ] || fail "man warns: $warnings"
    # The NAME line apropos and whatis show.
    lexgrog "$page" | grep -q 'Quorvel - .' || fail "no whatis entry: $(lexgrog "$page")"
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page")
    for section in SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"; do
        grep -q "^$section\$" <<<"$rendered" || fail "no $section section"
    done
    ;;

package)
    build=$1 out=$2
    rm -rf "$out"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out"
    deb=$(package_file "$out")
    dpkg-deb -x "$deb" "$out/root"
    ;;

package-control)
    out=$1
    deb=$(package_file "$out")
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = quorvel ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
    [ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
    [ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
    [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer"
    description=$(field Description)
    [ "$(wc -l <<<"$description")" -ge 3 ] || fail "no extended description: $description"
    depends=$(field Depends)
    echo "Depends: $depends"
    # Every library the program loads comes from a package it depends on (with the version its
    # shlibs file asks for, where it asks for one), and the window-system plugins are there too.
    names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    for library in $(readelf -d "$out/root/usr/bin/Quorvel" |
        sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        owner=$(dpkg -S "*/$multiarch/$library" | head -n 1 | cut -d: -f1)
        grep -q -e "^$owner (>= " -e "^$owner\$" <<<"$names" || fail "$library comes from $owner, not in Depends"
    done
    grep -qx qt6-qpa-plugins <<<"$names" || fail "no qt6-qpa-plugins in Depends"
    # The face the captions are set in, and the package whose file it is.
    grep -qx fonts-wine <<<"$names" || fail "no fonts-wine in Depends"
    # Read to the end: a reader that stops at the first match would end strings by SIGPIPE,
    # which pipefail counts as a failure.
    face=$(strings "$out/root/usr/bin/Quorvel" |
        awk '/\/ms_sans_serif\.ttf$/ && !found { print; found = 1 }')
    [ -n "$face" ] || fail "the program names no MS Sans Serif file"
    [ "$(dpkg -S "$face" 2>/dev/null | cut -d: -f1)" = fonts-wine ] ||
        fail "$face is not fonts-wine's"
    ;;

package-files)
    out=$1
    deb=$(package_file "$out")
    listing=$(dpkg-deb -c "$deb")
    echo "$listing"
    # Everything belongs to root, directories are 755.
    ! grep -v ' root/root ' <<<"$listing" || fail "files not owned by root"
    ! grep '^d' <<<"$listing" | grep -v '^drwxr-xr-x ' || fail "directories not 755"
    actual=$(grep '^-' <<<"$listing" | awk '{print $1, $6}' |
        sed -e 's:^-rwxr-xr-x:0755:' -e 's:^-rw-r--r--:0644:' -e 's: \./usr/: :' | LC_ALL=C sort -k2)
    diff -u <(expected_files) <(echo "$actual") || fail "the package's files differ"
    # Stripped: no debugging information in the program.
    ! readelf -S "$out/root/usr/bin/Quorvel" | grep -q '\.debug_' || fail "not stripped"
    ;;

lintian)
    out=$1
    deb=$(package_file "$out")
    # Every tag it has, for the log; errors fail.
    lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
    ;;

*)
    fail "no check '$check'"
    ;;
esac
