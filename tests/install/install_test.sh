#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks one thing of what was installed.
# Usage: install_test.sh BUILD_DIR CHECK; exit 77 means skipped (a checker is missing).
set -u
build=$1 check=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"
bin=$(find "$prefix" -path '*/tolv' -type f -perm -u+x ! -path '*/completions/*' | head -n 1)
[ -n "$bin" ] || fail "no program installed"
man_page=$prefix/share/man/man6/tolv.6
long_options() { "$bin" --help | grep -o -- '--[a-z][a-z-]*' | sort -u; }

case $check in
  layout)
    files=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
    echo "$files"
    expected="games/tolv
share/applications/org.tolv.Tolv.desktop
share/bash-completion/completions/tolv
share/doc/tolv/LICENSE
share/doc/tolv/README.md
share/man/man6/tolv.6
share/metainfo/org.tolv.Tolv.metainfo.xml
share/icons/hicolor/scalable/apps/tolv.svg"
    for size in 16 32 48 64 128 256; do
      expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/tolv.png"
    done
    missing=$(comm -23 <(sort <<<"$expected") <(echo "$files"))
    [ -z "$missing" ] || fail "not installed: $missing"
    for size in 16 32 48 64 128 256; do
      png=$prefix/share/icons/hicolor/${size}x${size}/apps/tolv.png
      # The PNG header: signature, then IHDR with width and height, 8-bit RGBA.
      header=$(od -An -tx1 -N 26 "$png" | tr -d ' \n')
      want=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x0806' "$size" "$size")
      [ "$header" = "$want" ] || fail "$png is not a $size x $size RGBA PNG: $header"
    done
    version=$("$bin" --version) || fail "--version failed"
    [[ $version =~ ^Tolv\ v[0-9] ]] || fail "--version printed '$version'"
    ;;
  desktop)
    command -v desktop-file-validate >/dev/null || exit 77
    entry=$prefix/share/applications/org.tolv.Tolv.desktop
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    exec_line=$(grep '^Exec=' "$entry")
    [ "$exec_line" = "Exec=$bin --window --user-scores" ] || fail "$exec_line does not start $bin"
    grep -qx 'Icon=tolv' "$entry" || fail "the entry names no tolv icon"
    grep -qx 'Categories=Game;BoardGame;' "$entry" || fail "wrong categories"
    # The window's WM_CLASS, so the desktop puts the window under this entry and its icon.
    grep -qx 'StartupWMClass=tolv' "$entry" || fail "the entry names no window class"
    ;;
  desktop-quoting)
    # A prefix with a space and other characters a launcher's Exec line reserves: the path is
    # one quoted argument, with $ escaped (doubly, for the entry's own string escapes).
    spaced="$prefix/my games (\$1)"
    cmake --install "$build" --prefix "$spaced" >/dev/null || fail "install into '$spaced' failed"
    exec_line=$(grep '^Exec=' "$spaced/share/applications/org.tolv.Tolv.desktop")
    want="Exec=\"$prefix/my games (\\\\\$1)/games/tolv\" --window --user-scores"
    [ "$exec_line" = "$want" ] || fail "$exec_line is not $want"
    ;;
  metainfo)
    command -v appstreamcli >/dev/null || exit 77
    appstreamcli validate --no-net --strict "$prefix/share/metainfo/org.tolv.Tolv.metainfo.xml" ||
      fail "appstreamcli validate"
    ;;
  manpage)
    if command -v man >/dev/null; then
      out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$man_page" 2>&1 >/dev/null)
    elif command -v groff >/dev/null; then
      out=$(groff -man -ww -z "$man_page" 2>&1)
    else
      exit 77
    fi
    [ -z "$out" ] || fail "man page warnings: $out"
    ;;
  manpage-paths)
    # The page names the files where this install put them, whatever the prefix.
    unroff() { sed -e 's/\\-/-/g' -e 's/\\e/\\/g'; }
    named=$(sed -n '/^\.SH FILES/,/^\.SH ENV/s/^\.B //p' "$man_page" | unroff)
    window=$(find "$prefix" -name tolv-window -type f)
    [ -x "$window" ] || fail "no window program installed"
    for file in "$bin" "$window"; do
      grep -qxF "$file" <<<"$named" || fail "the man page does not name $file: $named"
    done
    readme=$(sed -n '/^\.SH BUGS/,/^\.SH /s/^\.BR \([^ ]*\) ,$/\1/p' "$man_page" | unroff)
    [ "$readme" = "$prefix/share/doc/tolv/README.md" ] || fail "BUGS names the README as '$readme'"
    [ -f "$readme" ] || fail "no $readme"
    grep -q '^\.SH SEE ALSO' "$man_page" || fail "the man page has no SEE ALSO"
    ;;
  help-in-manpage)
    # Every long option of --help is described in the man page, and the man page describes no
    # other; the page writes them as \-\-name.
    help_options=$(long_options)
    [ -n "$help_options" ] || fail "--help lists no long options"
    page_options=$(grep -o -- '\\-\\-[a-z][a-z-]*' "$man_page" | sed 's/\\//g' | sort -u)
    only_help=$(comm -23 <(echo "$help_options") <(echo "$page_options"))
    only_page=$(comm -13 <(echo "$help_options") <(echo "$page_options"))
    [ -z "$only_help" ] || fail "in --help but not in the man page: $only_help"
    [ -z "$only_page" ] || fail "in the man page but not in --help: $only_page"
    switches=$(sed -n '/^\.SH SWITCHES/,/^\.SH OPTIONS/p' "$man_page")
    for letter in S F N R P D B T M; do
      grep -q "^\.B $letter\$" <<<"$switches" || fail "the man page does not describe switch $letter"
    done
    ;;
  completion)
    # The completion offers every long option of --help, and the adapters after --adapter=.
    complete_line() {
      bash -c '. "$1"; COMP_LINE=$2; COMP_POINT=${#2}; COMP_WORDBREAKS=$3
               _tolv; printf "%s\n" "${COMPREPLY[@]}"' _ \
        "$prefix/share/bash-completion/completions/tolv" "$1" "$2"
    }
    offered=$(complete_line "tolv --" $' \t\n"\x27><=;|&(:' | sed 's/=$//' | sort -u)
    missing=$(comm -23 <(long_options) <(echo "$offered"))
    [ -z "$missing" ] || fail "not completed: $missing"
    [ "$(complete_line 'tolv --adapter=m' $' \t\n=')" = mda ] || fail "--adapter=m not completed"
    [ "$(complete_line 'tolv --adapter=c' $' \t\n')" = --adapter=cga ] ||
      fail "--adapter=c not completed without = as a word break"
    [ "$(complete_line 'tolv --vers' $' \t\n')" = --version ] || fail "--vers not completed"
    # A value as the next argument, and options by a unique beginning.
    [ "$(complete_line 'tolv --adapter e' $' \t\n=')" = ega ] || fail "--adapter e not completed"
    [ "$(complete_line 'tolv --adap ' $' \t\n=' | tr '\n' ' ')" = "vga ega cga mda " ] ||
      fail "--adap's values not offered"
    doc=$prefix/share/doc/tolv
    [ "$(complete_line "tolv --font $doc/LIC" $' \t\n=')" = "$doc/LICENSE" ] ||
      fail "--font PATH not completed"
    [ "$(complete_line "tolv --scores=$doc/REA" $' \t\n=')" = "$doc/README.md" ] ||
      fail "--scores=PATH not completed"
    [ -z "$(complete_line 'tolv --window ' $' \t\n=')" ] || fail "--window takes no value"
    # --replay= offers the numbers of --recordings, one for each recording kept.
    mkdir -p "$prefix/state/tolv" && touch "$prefix/state/tolv/"{a,b}.journal
    [ "$(XDG_STATE_HOME=$prefix/state complete_line 'tolv --replay=' $' \t\n=' | head -n 2 | tr '\n' ' ')" = \
      "1 2 " ] || fail "--replay= does not offer the recordings' numbers"
    ;;
  window)
    # The installed program finds its window program; without a display that one says so.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --window </dev/null 2>&1)
    [[ $out == *"no display"* ]] || fail "--window did not reach the window program: $out"
    ! ldd "$bin" | grep -qi sdl || fail "the terminal program links SDL"
    ;;
  site)
    # The installed server serves the installed page, with no TOLV_SITE_DIR to find it.
    [ -f "$build/web/site/index.html" ] || exit 77
    cmp -s "$build/web/site/index.html" "$prefix/share/tolv/site/index.html" ||
      fail "the page's site is not installed"
    log=$prefix/server.log
    env -u TOLV_SITE_DIR XDG_STATE_HOME="$prefix/state" "$bin" --serve --listen=127.0.0.1:0 \
      </dev/null >/dev/null 2>"$log" &
    server=$!
    port=
    for _ in $(seq 200); do
      port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*$/\1/p' "$log")
      [ -n "$port" ] && break
      sleep 0.05
    done
    [ -n "$port" ] || { kill "$server"; fail "the server did not start: $(cat "$log")"; }
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
    answer=$(cat <&3)
    exec 3<&-
    kill "$server"
    wait "$server"
    [[ $answer == "HTTP/1.1 200 "* ]] || fail "the installed server answered: ${answer%%$'\r'*}"
    [[ $answer == *"$(head -c 200 "$build/web/site/index.html" | head -n 3)"* ]] ||
      fail "the installed server served another page"
    ;;
  staged)
    # As a package is built: installed under DESTDIR for a prefix of /usr. Every file lands
    # under DESTDIR, and the desktop entry starts the program where the package will put it.
    stage=$prefix/stage
    DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null || fail "DESTDIR install failed"
    outside=$(cd "$stage" && find . -type f | grep -v '^\./usr/' || true)
    [ -z "$outside" ] || fail "installed outside the prefix: $outside"
    [ -x "$stage/usr/games/tolv" ] || fail "no $stage/usr/games/tolv"
    exec_line=$(grep '^Exec=' "$stage/usr/share/applications/org.tolv.Tolv.desktop")
    [ "$exec_line" = "Exec=/usr/games/tolv --window --user-scores" ] ||
      fail "$exec_line is not where the package puts the program"
    grep -qxF '.B /usr/libexec/tolv/tolv\-window' "$stage/usr/share/man/man6/tolv.6" ||
      fail "the staged man page does not name /usr/libexec/tolv/tolv-window"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/games/tolv" --window </dev/null 2>&1)
    [[ $out == *"no display"* ]] || fail "the staged program did not find its window program: $out"
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
echo "passed: $check"
