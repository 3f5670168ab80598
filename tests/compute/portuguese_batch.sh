#!/usr/bin/env bash
# The batch command in Portuguese: under pt_BR.UTF-8 (and pt_PT, which reads
# the same catalog) the help, the messages, the text table and the report
# are Portuguese with decimal commas, the statuses and the numbers the
# same; CSV and JSON are byte for byte those of the C locale; C and a
# locale without a catalog give the English texts byte for byte.
# Usage: portuguese_batch.sh PROGRAM LOCALE_FOLDER
set -uo pipefail
program=$(realpath "$1")
locales=$(realpath -m "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The locales, made once into the build folder (no root needed), each
# under a private name first so that parallel tests never see half of one.
mkdir -p "$locales"
for name in pt_BR pt_PT; do
  if [ ! -d "$locales/$name.UTF-8" ]; then
    localedef -i "$name" -f UTF-8 "$locales/$name.UTF-8.$$" >/dev/null 2>&1
    mv -T "$locales/$name.UTF-8.$$" "$locales/$name.UTF-8" 2>/dev/null || rm -rf "$locales/$name.UTF-8.$$"
  fi
done
export LOCPATH=$locales
unset LANGUAGE LC_MESSAGES LC_CTYPE

# run LOCALE ARGUMENTS...: the program under LANG=LOCALE (LC_ALL unset), its
# output in $scratch/out.LOCALE, its messages in $scratch/err.LOCALE; the
# status is returned.
run() {
  local locale=$1
  shift
  (cd "$scratch" && env -u LC_ALL LANG="$locale" "$program" "$@" >"$scratch/out.$locale" 2>"$scratch/err.$locale")
}

# same_status WHAT EXPECTED ARGUMENTS...: the same status under C, pt_BR and
# pt_PT.
same_status() {
  local what=$1 expected=$2
  shift 2
  local locale status
  for locale in C pt_BR.UTF-8 pt_PT.UTF-8; do
    run "$locale" "$@"
    status=$?
    [ "$status" -eq "$expected" ] || fail "$what exits $status under $locale"
  done
}

printf 'profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,1.2,3,1.5,1.2,0.9\n' >"$scratch/gauging.csv"
printf 'profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,1.2,3,1.5,1.2,0.9\nP2,1,2,1,0,x\n' >"$scratch/faulty.csv"
printf 'profile,H,B,Z,Y\nP1,1.2,3,1.5,0.1\n' >"$scratch/no_velocity.csv"
printf 'profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,1.2,3,1.5,1.3,0.9\n' >"$scratch/above.csv"
printf 'section,station,H,Y,V\nS,0,0,,\nS,1,1,0.5,1\nS,0.5,0,,\n' >"$scratch/section.csv"

# The helps.
for arguments in "--help" "compute --help"; do
  # shellcheck disable=SC2086
  same_status "$arguments" 0 $arguments
  head -n 1 "$scratch/out.pt_BR.UTF-8" | grep -q '^Uso: velocity_profile' || fail "$arguments under pt_BR: $(head -n 1 "$scratch/out.pt_BR.UTF-8")"
  for locale in xx_YY.UTF-8 en_US.UTF-8; do
    # shellcheck disable=SC2086
    run "$locale" $arguments
    cmp -s "$scratch/out.C" "$scratch/out.$locale" || fail "$arguments under $locale is not the English help"
  done
done
grep -q '^Entrada: texto delimitado' "$scratch/out.pt_BR.UTF-8" || fail "compute --help does not explain the input in Portuguese"

# Faults: the Portuguese message, the same status.
# table: WHAT|STATUS|ARGUMENTS|PORTUGUESE MESSAGE (a pattern)
while IFS='|' read -r what status arguments message; do
  # shellcheck disable=SC2086
  same_status "$what" "$status" $arguments
  for locale in pt_BR.UTF-8 pt_PT.UTF-8; do
    grep -q -- "$message" "$scratch/err.$locale" || fail "$what under $locale says: $(cat "$scratch/err.$locale")"
  done
  ! grep -q -- "$message" "$scratch/err.C" || fail "$what under C says: $(cat "$scratch/err.C")"
done <<'CASES'
an unknown option|2|compute --frobnicate gauging.csv|^velocity_profile: opção não reconhecida '--frobnicate'$
a wrong format|2|compute --format=xml gauging.csv|argumento inválido 'xml' para '--format' (text, csv ou json)
the pointer to the help|2|compute --top=up gauging.csv|^Experimente 'velocity_profile --help' para mais informações\.$
a missing file|1|compute missing.csv|^missing.csv: não foi possível abrir (
a value that is no number|1|compute faulty.csv|^faulty.csv:4: a coluna V não é um número ("x"): esperado um decimal simples como 0.85 ou 8.5E-1$
a missing column|1|compute no_velocity.csv|^no_velocity.csv:1: falta a coluna V (
stations that go back|1|compute --section section.csv|^section.csv:4: as estacas não crescem ao longo da seção (0.5)$
a report over its input|2|compute --report gauging.csv gauging.csv|o relatório 'gauging.csv' é uma entrada; uma saída nunca substitui uma entrada
CASES

# CSV and JSON: the same bytes whatever the locale, faults and all.
for format in csv json; do
  same_status "--format=$format" 1 compute --format=$format gauging.csv faulty.csv
  cmp -s "$scratch/out.C" "$scratch/out.pt_BR.UTF-8" || fail "--format=$format differs under pt_BR"
done

# The text table: Portuguese headings and warnings, decimal commas; the
# same numbers.
same_status "--format=text" 0 compute --format=text gauging.csv above.csv
text_table=$(cat "$scratch/out.pt_BR.UTF-8")
for expected in '^arquivo  *perfil  *N  *H ' ' cobertura  avisos$' ' 0,72473955 ' 'um ponto acima de H'; do
  grep -q -- "$expected" <<<"$text_table" || fail "the text table under pt_BR lacks '$expected': $text_table"
done
[ "$(tr -s ' ' <"$scratch/out.C" | cut -d' ' -f3-17 | tr . ,)" = "$(tr -s ' ' <<<"$text_table" | cut -d' ' -f3-17)" ] ||
  fail "the text table's numbers differ under pt_BR"

# The report: Portuguese headings and decimal commas.
same_status "--report" 0 compute --format=csv --report=report.pdf --site=Ribeirão gauging.csv
pdftotext -layout "$scratch/report.pdf" "$scratch/report.txt"
for expected in 'página 1 de 2' 'Local: Ribeirão' 'perfil' 'cobertura' 'Perfil P1' '0,7247' 'Valores arredondados a 4 algarismos significativos'; do
  grep -q -- "$expected" "$scratch/report.txt" || fail "the report under pt_BR lacks '$expected'"
done
run C compute --format=csv --report=report.pdf gauging.csv
pdftotext -layout "$scratch/report.pdf" "$scratch/report.txt"
grep -q 'page 1 of 2' "$scratch/report.txt" && grep -q '0\.7247' "$scratch/report.txt" || fail "the report under C is not English"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "portuguese batch tests passed"
