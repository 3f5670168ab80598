#!/usr/bin/env bash
# The Debian package from the build: built with cpack, unpacked into a
# scratch folder (nothing is installed on the machine), its files checked and
# validated, lintian run on it, and the unpacked program run.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

echo "== cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "one package expected, found: $deb"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

echo "== Control fields"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6: $depends"
for field in Package Version Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"

echo "== Files"
id=io.github.velocity_profile.VelocityProfile
files=(
  usr/bin/velocity_profile
  usr/share/applications/$id.desktop
  usr/share/icons/hicolor/scalable/apps/$id.svg
  usr/share/metainfo/$id.metainfo.xml
  usr/share/man/man1/velocity_profile.1.gz
  usr/share/man/pt_BR/man1/velocity_profile.1.gz
  usr/share/locale/pt_BR/LC_MESSAGES/velocity_profile.mo
  usr/share/locale/pt/LC_MESSAGES/velocity_profile.mo
  usr/share/doc/velocity-profile/copyright
  usr/share/doc/velocity-profile/changelog.gz
)
for file in "${files[@]}"; do
  [ -f "$root/$file" ] || fail "missing $file"
done
[ -x "$root/usr/bin/velocity_profile" ] || fail "the program is not executable"

echo "== Validation"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is not well-formed XML"
for page in man1 pt_BR/man1; do
  man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page/velocity_profile.1.gz" 2>&1 >/dev/null)
  [ -z "$man_warnings" ] || fail "man --warnings ($page): $man_warnings"
done
zgrep -q '^\.SH "CÓDIGO DE SAÍDA"' "$root/usr/share/man/pt_BR/man1/velocity_profile.1.gz" ||
  fail "the Brazilian manual page is not in Portuguese"
lintian_status=0
lintian_output=$(lintian --fail-on error "$deb" 2>&1) || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_output" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"

echo "== Licence and categories"
# The project's licence is MIT: the LICENSE file, the copyright file (where
# Debian calls it Expat), the AppStream metadata and the package agree.
grep -q '^MIT License$' "$here/../../LICENSE" || fail "LICENSE is not the MIT licence"
grep -q '^License: Expat$' "$root/usr/share/doc/velocity-profile/copyright" || fail "the copyright file names another licence"
grep -q '<project_license>MIT</project_license>' "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream metadata names another licence"
grep -q '^Categories=Science;Engineering;$' "$root/usr/share/applications/$id.desktop" ||
  fail "the desktop entry's categories: $(grep '^Categories' "$root/usr/share/applications/$id.desktop")"
grep -q 'xml:lang="pt_BR"' "$root/usr/share/metainfo/$id.metainfo.xml" || fail "no Brazilian Portuguese summary"
! grep -qi 'ficheiro' "$root/usr/share/metainfo/$id.metainfo.xml" || fail "European Portuguese words in the metadata"
! zgrep -q 'ncurses (3X)\|ncurses(3X)' "$root/usr/share/man/man1/velocity_profile.1.gz" || fail "the manual page names ncurses(3X)"

echo "== The unpacked program"
program=$root/usr/bin/velocity_profile
[ "$("$program" --version)" = "velocity_profile $version" ] || fail "--version"
status=0
"$program" compute --format csv "$here/sample.csv" >"$scratch/results.csv" 2>"$scratch/errors" || status=$?
cat "$scratch/results.csv" "$scratch/errors"
[ "$status" -eq 0 ] || fail "compute exited with $status"
grep -q '^canal-1,' "$scratch/results.csv" || fail "no row for canal-1"
grep -q '^canal-2,' "$scratch/results.csv" || fail "no row for canal-2"
# The modules, in their own folder, found from the unpacked program: Cairo
# for the report, the front ends for --terminal (which refuses a standard
# input that is no terminal only once loaded).
for module in velocity_profile_cairo.so velocity_profile_interactive.so; do
  [ -n "$(find "$root/usr/lib" -path "*/velocity_profile/$module")" ] || fail "missing the module $module"
done
"$program" compute --report "$scratch/report.pdf" "$here/sample.csv" >/dev/null || fail "compute --report"
# The installed catalog, found from the unpacked program's place: the help
# in Portuguese under a Brazilian locale (made here, as no root is needed).
mkdir -p "$scratch/locale"
localedef -i pt_BR -f UTF-8 "$scratch/locale/pt_BR.UTF-8" >/dev/null 2>&1 || true
help_text=$(LOCPATH=$scratch/locale LC_ALL=pt_BR.UTF-8 "$program" --help)
grep -q '^Uso: velocity_profile' <<<"$help_text" || fail "--help is not Portuguese under pt_BR.UTF-8"
status=0
terminal_error=$("$program" --terminal 2>&1 </dev/null) || status=$?
[ "$status" -eq 1 ] && [ "$terminal_error" = "velocity_profile: --terminal needs a terminal on standard input and output" ] ||
  fail "--terminal: exit $status, $terminal_error"

# The Python module, when the build made it: in Debian's place, and giving
# the command's rows from the same file.
site=$root/usr/lib/python3/dist-packages/velocity_profile
if [ -d "$site" ]; then
  echo "== The unpacked Python module"
  ls "$site"/_core.*.so "$site"/__init__.py "$site"/__init__.pyi >/dev/null || fail "the Python module is incomplete"
  dpkg-deb -f "$deb" Depends | grep -q 'python3-numpy' || fail "Depends lacks python3-numpy"
  PYTHONPATH=$root/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$here/sample.csv" \
    "$scratch/results.csv" <<'PYTHON' || fail "the module's table differs from the command's"
import csv, math, sys
import numpy as np
import velocity_profile
table = velocity_profile.compute_table(sys.argv[1])
rows = list(csv.DictReader(open(sys.argv[2])))
assert table["profile"].tolist() == [row["profile"] for row in rows]
for index, row in enumerate(rows):
    for name in ("H", "T", "A", "VM", "ALFA", "BETA", "Q"):
        assert table[name][index] == float(np.float32(row[name])), (index, name)
print("module rows:", len(rows))
PYTHON
fi
echo "package test passed"
