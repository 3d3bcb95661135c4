#!/usr/bin/env bash
# The installed tree: installs the build into a temporary DESTDIR and checks what a Linux
# desktop reads from it (menu entry, icons, file types, AppStream data, manual pages,
# shell completion) with the desktop's own tools, then runs the installed executables:
# kwerda-cli finds the shipped language files beside the installed data, kwerda starts.
# Usage: install_tree.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$2
id=pl.kwerda.Kwerda

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kwerda-install.XXXXXX")
# cmake --install lists what it installed in the build folder: the list of a real
# install from this build folder (make uninstall reads it) is put back at the end.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$tmp/manifest"; fi
restore() {
  if [ -f "$tmp/manifest" ]; then cp -p "$tmp/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap restore EXIT
root=$tmp/root
usr=$root$prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" >"$tmp/out" 2>&1 || { fail "$what"; sed 's/^/    /' "$tmp/out" >&2; }; }

DESTDIR=$root cmake --install "$build" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; exit 1; }

# Every file in its place.
for f in bin/kwerda bin/kwerda-cli \
         share/kwerda/English.lng share/kwerda/Pomoc.qch share/kwerda/Help.qch \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/kwerda.svg \
         share/icons/hicolor/48x48/apps/kwerda.png share/icons/hicolor/256x256/apps/kwerda.png \
         share/mime/packages/kwerda.xml \
         share/man/man1/kwerda.1.gz share/man/man1/kwerda-cli.1.gz \
         share/bash-completion/completions/kwerda-cli \
         share/doc/kwerda/copyright share/doc/kwerda/changelog.gz; do
  [ -s "$usr/$f" ] || fail "$prefix/$f is not installed"
done
for f in bin/kwerda bin/kwerda-cli; do [ -x "$usr/$f" ] || fail "$prefix/$f is not executable"; done

# The PNG icons are as large as their folders say (width and height from the IHDR chunk).
for size in 48 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/kwerda.png
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
  w=$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 )); h=$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}px icon is ${w}x${h}"
done
check "the SVG icon is well-formed" xmllint --noout "$usr/share/icons/hicolor/scalable/apps/kwerda.svg"

# The menu entry: valid, starting the installed executable with the files it is given,
# for both file types.
desktop=$usr/share/applications/$id.desktop
check "desktop-file-validate" desktop-file-validate "$desktop"
grep -qx 'Exec=kwerda %F' "$desktop" || fail "Exec= is not 'kwerda %F'"
grep -qx 'Icon=kwerda' "$desktop" || fail "Icon= is not 'kwerda'"
grep -q '^MimeType=.*application/x-kwerda-results;' "$desktop" || fail "MimeType= lacks the results type"
grep -q '^MimeType=.*application/x-kwerda-settings;' "$desktop" || fail "MimeType= lacks the settings type"
grep -q '^Name\[en\]=\|^GenericName\[en\]=' "$desktop" || fail "the entry has no English text"

# The file types: the package builds into a MIME database of its own, and files are told
# by name (.kws, .kwe) and a settings file also by its first line.
check "the MIME package is well-formed" xmllint --noout "$usr/share/mime/packages/kwerda.xml"
mkdir -p "$tmp/data/mime/packages"
cp "$usr/share/mime/packages/kwerda.xml" "$tmp/data/mime/packages/"
check "update-mime-database" update-mime-database "$tmp/data/mime"
grep -qx '50:application/x-kwerda-results:\*.kws' "$tmp/data/mime/globs2" || fail "*.kws is not application/x-kwerda-results"
grep -qx '50:application/x-kwerda-settings:\*.kwe' "$tmp/data/mime/globs2" || fail "*.kwe is not application/x-kwerda-settings"
mkdir "$tmp/files"
# A results file: a file-header record of 1036 bytes (texts, lengths and numbers).
head -c 1036 /dev/zero >"$tmp/files/w.kws"
printf '[Wyrazenie]\r\nKatalog=/srv/\r\n' >"$tmp/files/ustawienia"
cp "$tmp/files/ustawienia" "$tmp/files/u.kwe"
printf 'Ala ma kota\n' >"$tmp/files/tekst"
typeOf() { XDG_DATA_HOME=$tmp/data XDG_DATA_DIRS=$tmp/data:/usr/share gio info -a standard::content-type "$1" 2>/dev/null |
           sed -n 's/^ *standard::content-type: //p'; }
for pair in "w.kws application/x-kwerda-results" "u.kwe application/x-kwerda-settings" \
            "ustawienia application/x-kwerda-settings" "tekst text/plain"; do
  set -- $pair
  got=$(typeOf "$tmp/files/$1")
  [ "$got" = "$2" ] || fail "$1 is '$got', not $2"
done

# The AppStream data, alone and with the tree (the desktop entry it launches, the icon).
check "appstreamcli validate" appstreamcli validate --no-net --strict "$usr/share/metainfo/$id.metainfo.xml"
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net --strict "$usr"

# The manual pages format without a warning, and kwerda-cli's names every option of
# its --help, as the shell completion does.
for page in kwerda kwerda-cli; do
  zcat "$usr/share/man/man1/$page.1.gz" >"$tmp/$page.1"
  LC_ALL=C.UTF-8 groff -Tutf8 -man -ww -z "$tmp/$page.1" 2>"$tmp/groff" || fail "$page.1 does not format"
  [ ! -s "$tmp/groff" ] || { fail "$page.1 formats with warnings"; cat "$tmp/groff" >&2; }
done
"$usr/bin/kwerda-cli" --help >"$tmp/help" 2>&1 || true
options=$(grep -oE -- '--[a-z][a-z-]+' "$tmp/help" | sort -u)
[ -n "$options" ] || fail "kwerda-cli --help names no option"
completion=$usr/share/bash-completion/completions/kwerda-cli
for o in $options; do
  grep -qF -- "${o//-/\\-}" "$tmp/kwerda-cli.1" || fail "the manual page lacks $o"
  grep -qE -- "(^|[ '|])$o([ '|)]|$)" "$completion" || fail "the shell completion lacks $o"
done

# The completion, as bash runs it on Tab.
complete_words() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _kwerda_cli kwerda-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
[ "$(complete_words kwerda-cli ex)" = export ] || fail "completion of 'kwerda-cli ex' is not export"
[ "$(complete_words kwerda-cli search --for)" = --format ] || fail "completion of '--for' is not --format"
[ "$(complete_words kwerda-cli search -f html-t)" = html-table ] || fail "completion of '-f html-t' is not html-table"
[ "$(complete_words kwerda-cli undo --l)" = --list ] || fail "completion of 'undo --l' is not --list"

# The installed kwerda-cli reads the shipped English.lng from the data folder (its summary,
# asked for with --stats, is in English): the user's program folder
# ($XDG_CONFIG_HOME/kwerda) holds no language file, and nothing is written beside the
# installed executables.
mkdir -p "$tmp/home" "$tmp/search"
printf 'Ala ma kota\n' >"$tmp/search/a.txt"
(cd "$tmp" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/share \
   "$usr/bin/kwerda-cli" search --language English -d "$tmp/search" -e kota -q --stats) >"$tmp/out" 2>&1 ||
  fail "the installed kwerda-cli failed with English: $(cat "$tmp/out")"
grep -q '^Found 1 matching' "$tmp/out" || fail "the installed kwerda-cli did not speak English: $(cat "$tmp/out")"
(cd "$tmp" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/share \
   "$usr/bin/kwerda-cli" search --language Brak -d "$tmp/search" -e kota -q) >"$tmp/out" 2>&1 &&
  fail "the installed kwerda-cli took a language that does not exist"
[ -z "$(ls "$usr/bin" | grep -vx 'kwerda\|kwerda-cli')" ] || fail "files were written beside the executables: $(ls "$usr/bin")"

# The installed window starts from its tree, finds its help and draws every page.
(cd "$tmp" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config QT_QPA_PLATFORM=offscreen \
   "$usr/bin/kwerda" --screenshots "$tmp/shots") >"$tmp/out" 2>&1 ||
  fail "the installed kwerda did not start: $(cat "$tmp/out")"
[ "$(ls "$tmp/shots" 2>/dev/null | grep -c '\.png$')" -ge 4 ] || fail "the installed kwerda drew no pages"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "installed tree under $prefix: every check passed"
