#!/usr/bin/env bash
# bench/corpus.sh [DIR] — builds the corpus that Kwerda's benchmarks search (make bench,
# make bench-window, make bench-undo); run again, it changes nothing.
#
# DIR (default /tmp/kwerda-corpus, or $KWERDA_CORPUS as the benchmarks name it) ends up
# holding:
#   DIR/linux-source-<ver>_<debver>/  the Linux kernel tree from Debian's
#                                     linux-source-<ver> package, untouched
#                                     (some 78,600 files, 1.3 GB)
#   DIR/generated/                    small files made here for the cases a search
#                                     must get right: CR LF, lone CR, mixed line
#                                     breaks, NUL bytes early and late, windows-1250
#                                     and UTF-16LE Polish text
# Only Debian packages are used. Runs on a fresh Debian 12, as root or through sudo (it
# may run apt-get update and install xz-utils). A second run keeps the kernel tree and
# writes the generated files again, byte for byte the same: bench/digests holds the
# output of each search of bench/searches.tsv over this corpus.
# Env: LINUX_SOURCE_PKG=linux-source-6.12 picks another source package
#      (default: the one the linux-source meta-package depends on);
#      LINUX_SOURCE_PKG=linux-source-6.1=6.1.194-1 pins a version, as long as
#      the configured mirror still lists it. Which version you get depends on
#      the apt sources (bookworm main vs bookworm-security).
set -euo pipefail
export LC_ALL=C

DEST=${1:-${KWERDA_CORPUS:-/tmp/kwerda-corpus}}
mkdir -p "$DEST"
DEST=$(cd "$DEST" && pwd)

log() { printf 'corpus.sh: %s\n' "$*" >&2; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then
    log "apt-get update"
    as_root apt-get update -qq
    apt_updated=1
  fi
}

# --- tools ---------------------------------------------------------------
command -v dpkg-deb >/dev/null && command -v tar >/dev/null \
  || { log "need dpkg-deb and tar (Debian base system)"; exit 1; }
command -v iconv >/dev/null || { log "need iconv (libc-bin)"; exit 1; }
if ! command -v xz >/dev/null; then
  apt_update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xz-utils
fi

# --- kernel tree ---------------------------------------------------------
shopt -s nullglob
trees=("$DEST"/linux-source-*_*/)
shopt -u nullglob
if [ "${#trees[@]}" -gt 0 ]; then
  TREE=${trees[0]%/}
  log "reusing $TREE"
else
  pick_pkg() {
    if [ -n "${LINUX_SOURCE_PKG:-}" ]; then echo "$LINUX_SOURCE_PKG"; return; fi
    apt-cache depends linux-source 2>/dev/null \
      | awk '$1 == "Depends:" && $2 ~ /^linux-source-[0-9]/ {print $2; exit}'
  }
  PKG=$(pick_pkg || true)
  if [ -z "$PKG" ]; then apt_update; PKG=$(pick_pkg || true); fi
  if [ -z "$PKG" ]; then
    # no meta-package: take the highest linux-source-N.N known to apt
    PKG=$(apt-cache pkgnames linux-source- | grep -E '^linux-source-[0-9.]+$' \
          | sort -V | tail -n1 || true)
  fi
  [ -n "$PKG" ] || { log "no linux-source-* package found"; exit 1; }

  BUILD="$DEST/.build.$$"
  trap 'rm -rf "$BUILD"' EXIT
  rm -rf "$DEST"/.build.*
  mkdir -p "$BUILD/deb" "$BUILD/root" "$BUILD/tree"
  chmod 777 "$BUILD/deb"   # lets apt's _apt sandbox user write here
  log "downloading $PKG"
  if ! (cd "$BUILD/deb" && apt-get download -qq "$PKG"); then
    apt_update   # stale package lists point at a removed version
    (cd "$BUILD/deb" && apt-get download -qq "$PKG")
  fi
  DEB=$(ls "$BUILD"/deb/*.deb)
  VER=$(dpkg-deb -f "$DEB" Version)
  log "unpacking $(basename "$DEB")"
  dpkg-deb -x "$DEB" "$BUILD/root"
  TARBALL=$(ls "$BUILD"/root/usr/src/linux-source-*.tar.* | head -n1)
  rm -f "$DEB"
  tar -xf "$TARBALL" -C "$BUILD/tree"
  rm -rf "$BUILD/root"
  inner=$(ls -d "$BUILD"/tree/*/ | head -n1)
  inner=${inner%/}
  TREE="$DEST/$(basename "$inner")_$VER"
  mv "$inner" "$TREE"          # appears only when complete
  rm -rf "$BUILD"
  trap - EXIT
fi

# --- generated edge-case files -------------------------------------------
G="$DEST/generated"
rm -rf "$G.tmp"
mkdir -p "$G.tmp"

# Polish sentences (UTF-8), written for this corpus. Some lines carry the
# ASCII identifiers the benchmark searches for, so the files show up in counts.
cat > "$G.tmp/polish-utf8.txt" <<'EOF'
Wyszukiwanie i zamiana tekstu w wielu plikach naraz oszczędza mnóstwo czasu.
Źródła jądra Linuksa liczą dziesiątki tysięcy plików, więc skanowanie musi być szybkie.
Łódź, Gdańsk, Kraków i Wrocław leżą w Polsce; żółta łąka pachnie świeżą koniczyną.
Funkcja mutex_lock() blokuje muteks, a EXPORT_SYMBOL udostępnia symbol modułom.
Zapisz zmiany dopiero wtedy, gdy podgląd pokaże właściwe dopasowania.
Proszę zamienić każde wystąpienie słowa „kot” na „pies” i zachować kopię zapasową.
WIELKIE LITERY: ĄĆĘŁŃÓŚŹŻ, małe litery: ąćęłńóśźż.
Struktura struct file_ops opisuje operacje, a KOD_BLEDU_42 oznacza błąd odczytu.
EOF

u8="$G.tmp/polish-utf8.txt"
# Windows-1250, LF and CR LF line endings
iconv -f UTF-8 -t WINDOWS-1250 "$u8" > "$G.tmp/polish-cp1250.txt"
sed 's/$/\r/' "$G.tmp/polish-cp1250.txt" > "$G.tmp/polish-cp1250-crlf.txt"
# UTF-16LE with BOM, CR LF (what Windows editors write as "Unicode")
{ printf '\377\376'; sed 's/$/\r/' "$u8" | iconv -f UTF-8 -t UTF-16LE; } \
  > "$G.tmp/polish-utf16le-bom.txt"

# ASCII C-ish lines used by the EOL/NUL files below
cat > "$G.tmp/.lines" <<'EOF'
/* generated by kwerda corpus.sh */
EXPORT_SYMBOL(kwerda_demo);
static const struct file_ops kwerda_fops;
	mutex_lock(&kwerda_mutex);
	spin_lock(&kwerda_lock);
	rcu_read_lock();
#define KWERDA_MAX_ITEMS_64 64
MUTEX_LOCK is not a function name.
EOF
L="$G.tmp/.lines"
sed 's/$/\r/' "$L" > "$G.tmp/eol-crlf.c"                  # CR LF
tr '\n' '\r' < "$L" > "$G.tmp/eol-lone-cr.c"              # CR only: one "line"
awk '{ e = (NR % 3 == 1) ? "\n" : (NR % 3 == 2) ? "\r\n" : "\r";
       printf "%s%s", $0, e }' "$L" > "$G.tmp/eol-mixed.c"  # LF, CR LF, CR
# NUL bytes near the start (every tool's binary sniffing sees it)
{ head -n 2 "$L"; printf 'nul\0here\0\n'; cat "$L"; } > "$G.tmp/nul-early.c"
# NUL byte only after ~200 KB of text (beyond the first read buffer)
{ for i in $(seq 1 1000); do cat "$L"; done; printf 'late\0nul\n'; cat "$L"; } \
  > "$G.tmp/nul-late.c"
rm -f "$L"

rm -rf "$G"
mv "$G.tmp" "$G"

# --- summary -------------------------------------------------------------
files=$(find "$DEST" -type f | wc -l)
bytes=$(find "$DEST" -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", s}')
echo "corpus: $DEST"
echo "kernel: $(basename "$TREE")"
echo "files:  $files ($(find "$G" -type f | wc -l) generated)"
echo "size:   $bytes bytes ($(awk -v b="$bytes" 'BEGIN {printf "%.1f MiB", b/1048576}'))"
