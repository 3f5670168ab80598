#!/usr/bin/env bash
# The real program's batch command on real files: the README's example,
# standard input, the files it writes, the help, and the exit statuses.
# Usage: batch_command.sh PROGRAM [--heavy]
# --heavy runs only the checks of large inputs (heavy_outputs.sh).
set -uo pipefail
program=$(realpath "$1")
scratch=$(mktemp -d)
# shellcheck source=waiting_run.sh
source "$(dirname "$(realpath "$0")")/waiting_run.sh"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# check_run WHAT STATUS EXPECTED PATTERN: the status of a run and its standard
# error ($scratch/err) match; an empty PATTERN means nothing was said.
check_run() {
  local what=$1 status=$2 expected=$3 pattern=$4
  [ "$status" -eq "$expected" ] || fail "$what exits $status"
  if [ -n "$pattern" ]; then
    grep -q -- "$pattern" "$scratch/err" || fail "$what says: $(cat "$scratch/err")"
  else
    [ ! -s "$scratch/err" ] || fail "$what says: $(cat "$scratch/err")"
  fi
}

if [ "${2:-}" = --heavy ]; then
  # shellcheck source=heavy_outputs.sh
  source "$(dirname "$(realpath "$0")")/heavy_outputs.sh"
  exit $((failures > 0))
fi

printf 'profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,1.2,3,1.5,1.2,0.9\n' >"$scratch/gauging.csv"
expected='profile,N,H,B,Z,T,A,VM,ALFA,BETA,Q,m,ALFA_m,BETA_m,VM_x,Q_x,ALFA_x,BETA_x,coverage,warnings
P1,2,1.2,3,1.5,6.6000004,5.76,0.72473955,1.3103557,1.1218423,4.1745,,,,0.7482629223832301,4.309994668415121,1.201599231236776,1.0708541021424567,0.9166667,'

# The README's example (docs/batch.md's first), with its plot and report.
out=$(cd "$scratch" && "$program" compute --format csv --plot plots --report report.pdf gauging.csv 2>"$scratch/err")
status=$?
[ "$status" -eq 0 ] || fail "the README's example exits $status: $(cat "$scratch/err")"
[ "$out" = "$expected" ] || fail "the README's example prints: $out"
[ -s "$scratch/plots/P1.svg" ] || fail "no plots/P1.svg"
[ -s "$scratch/report.pdf" ] || fail "no report.pdf"

# The README's second example: a Portuguese spreadsheet's file beside it.
printf 'Perfil;Profundidade (m);Largura do fundo (m);Talude;Profundidade do ponto (cm);Velocidade (m/s)\n' >"$scratch/campo.csv"
printf 'Seção 1;1,2;3;1,5;0;0,9\nSeção 1;1,2;3;1,5;60;0,8\nSeção 1;1,2;3;1,5;110;0,5\n' >>"$scratch/campo.csv"
out=$(cd "$scratch" && "$program" compute --format csv gauging.csv campo.csv 2>"$scratch/err")
check_run "the second example of docs/batch.md" $? 0 ""
[ "$out" = 'file,profile,N,H,B,Z,T,A,VM,ALFA,BETA,Q,m,ALFA_m,BETA_m,VM_x,Q_x,ALFA_x,BETA_x,coverage,warnings
gauging.csv,P1,2,1.2,3,1.5,6.6000004,5.76,0.72473955,1.3103557,1.1218423,4.1745,,,,0.7482629223832301,4.309994668415121,1.201599231236776,1.0708541021424567,0.9166667,
campo.csv,Seção 1,3,1.2,3,1.5,6.6000004,5.76,0.7476563,1.2039367,1.0869213,4.3065004,4.137621,1.0836692,1.0302521,0.771179600308552,4.441994740477141,1.10712319343614,1.0389828566638555,0.9166667,' ] ||
  fail "the second example of docs/batch.md prints: $out"

# Standard input, without a file and as '-'; CSV is the default on a pipe.
[ "$("$program" compute <"$scratch/gauging.csv")" = "$expected" ] || fail "standard input without a file"
[ "$("$program" compute - <"$scratch/gauging.csv")" = "$expected" ] || fail "standard input as -"

# A fault: its message, the other profiles computed, status 1.
printf 'profile,H,B,Z,Y,V\nbad,1,2,1,0,x\ngood,1,2,1,0,1\ngood,1,2,1,1,1\n' >"$scratch/fault.csv"
"$program" compute "$scratch/fault.csv" >"$scratch/out" 2>"$scratch/err"
status=$?
[ "$status" -eq 1 ] || fail "a faulty profile exits $status"
[ "$(cat "$scratch/err")" = "$scratch/fault.csv:2: column V is not a number (\"x\"): expected a plain decimal such as 0.85 or 8.5E-1" ] || fail "the fault reads: $(cat "$scratch/err")"
grep -q '^good,2,' "$scratch/out" || fail "the good profile is missing: $(cat "$scratch/out")"

# Empty input is an error; a wrong command line is status 2.
"$program" compute </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "empty input exits $status"
"$program" compute --format xml "$scratch/gauging.csv" >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "a wrong format exits $status"

# The help explains the input with an example.
help=$("$program" compute --help)
grep -q '^  profile,H,B,Z,Y,V$' <<<"$help" || fail "the help shows no example"

# ---- An output never replaces an input -----------------------------------
# Each command line names an input as its report or plot (under another
# name, through a link): status 2, a message, and nothing written.
mkdir -p "$scratch/in/sub" "$scratch/in/plots"
cp "$scratch/gauging.csv" "$scratch/in/g.csv"
ln -s g.csv "$scratch/in/link.csv"
ln "$scratch/in/g.csv" "$scratch/in/hard.csv"
cp "$scratch/gauging.csv" "$scratch/in/plots/P1.svg"
ln -s ../g.csv "$scratch/in/plots/linked.svg"
before=$(cd "$scratch/in" && find . -printf '%p %s %T@\n' | sort | md5sum)
while IFS='|' read -r arguments; do
  (cd "$scratch/in" && eval "\"\$program\" compute $arguments" >"$scratch/out" 2>"$scratch/err" </dev/null)
  check_run "compute $arguments" $? 2 "an output never replaces an input"
  [ ! -s "$scratch/out" ] || fail "compute $arguments wrote a table"
  after=$(cd "$scratch/in" && find . -printf '%p %s %T@\n' | sort | md5sum)
  [ "$after" = "$before" ] || fail "compute $arguments changed the folder"
done <<'CASES'
--report g.csv g.csv
--report ./sub/../g.csv g.csv
--report hard.csv g.csv
--report g.csv link.csv
--report g.csv - <g.csv
--plot plots plots/P1.svg
--plot plots g.csv
--plot g.csv g.csv
CASES

# An empty option value is a command-line fault: it never takes the next argument.
for option in --report= --plot= --format=; do
  "$program" compute $option "$scratch/in/g.csv" >/dev/null 2>"$scratch/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$option exits $status"
  cmp -s "$scratch/in/g.csv" "$scratch/gauging.csv" || fail "$option changed the input"
done

# ---- Outputs that are not plain files ------------------------------------
out_dir="$scratch/outputs"
mkdir -p "$out_dir/folder.pdf"
touch "$out_dir/read-only.pdf" "$out_dir/kept.pdf" "$out_dir/linked.pdf"
chmod 444 "$out_dir/read-only.pdf"
chmod 640 "$out_dir/kept.pdf"
ln "$out_dir/linked.pdf" "$out_dir/other-name.pdf"
ln -s target.pdf "$out_dir/symlink.pdf"
# report | status | message on standard error (grep pattern)
while IFS='|' read -r report expected pattern; do
  "$program" compute --report "$report" "$scratch/gauging.csv" >/dev/null 2>"$scratch/err"
  check_run "--report $report" $? "$expected" "$pattern"
done <<CASES
/dev/full|1|/dev/full: cannot write the report (No space left on device)
/dev/null|0|
$out_dir/folder.pdf|1|cannot write the report (it is a directory)
$out_dir/read-only.pdf|1|cannot write the report (it is read-only; it is not replaced)
$out_dir/linked.pdf|1|cannot write the report (it has other hard links; it is not replaced)
$out_dir/symlink.pdf|0|
$out_dir/kept.pdf|0|
CASES
[ -c /dev/full ] || fail "/dev/full is no longer a device"
[ -L "$out_dir/symlink.pdf" ] && [ -s "$out_dir/target.pdf" ] || fail "the symlink's target was not written in place"
[ ! -s "$out_dir/read-only.pdf" ] && [ ! -s "$out_dir/linked.pdf" ] || fail "a refused report was written"
[ "$(stat -c %a "$out_dir/kept.pdf")" = 640 ] && [ -s "$out_dir/kept.pdf" ] || fail "the replaced report lost its mode"
[ -z "$(find "$scratch" -name '.*.??????')" ] || fail "staged files were left: $(find "$scratch" -name '.*.??????')"

# ---- Standard output and closed descriptors ------------------------------
good="$scratch/gauging.csv"
# command | status | standard error (grep pattern; empty: nothing)
while IFS='|' read -r command expected pattern; do
  (cd "$scratch/outputs" && eval "$command" 2>"$scratch/err")
  check_run "$command" $? "$expected" "$pattern"
done <<CASES
"\$program" compute "$good" >/dev/full|1|write error: No space left on device
"\$program" --help >/dev/full|1|write error: No space left on device
"\$program" --version >/dev/full|1|write error: No space left on device
"\$program" compute "$good" >&-|1|write error: Bad file descriptor
"\$program" compute --report r1.pdf <"$good" >&-|1|write error: Bad file descriptor
"\$program" compute --report e4.pdf "$scratch/fault.csv" >&- 2>&-|1|
"\$program" compute <&- >/dev/null|1|cannot be read
CASES
[ ! -e "$scratch/outputs/r1.pdf" ] && [ ! -e "$scratch/outputs/e4.pdf" ] || fail "a report of a failed run was left"

# A closed pipe with SIGPIPE ignored ends the run at once, quietly, status 1.
{
  echo 'profile,H,B,Z,Y,V'
  for i in $(seq 1 20000); do echo "P$i,1.2,3,1.5,0.1,0.5"; echo "P$i,1.2,3,1.5,1.2,0.9"; done
} >"$scratch/many.csv"
(
  trap '' PIPE
  "$program" compute "$scratch/many.csv" 2>"$scratch/err" | head -n 1 >/dev/null
  echo "${PIPESTATUS[0]}" >"$scratch/status"
)
[ "$(cat "$scratch/status")" = 1 ] || fail "a closed pipe exits $(cat "$scratch/status")"
[ ! -s "$scratch/err" ] || fail "a closed pipe says: $(cat "$scratch/err")"

# A regular file is read in batches that both threads compute; a pipe is
# read one profile at a time. Profiles of many lengths (one long enough to
# make a batch of its own) and a fault in the middle: the same rows in the
# same order, the same messages, the same status.
awk 'BEGIN {
  print "profile,H,B,Z,Y,V"
  for (p = 1; p <= 3000; p++) {
    n = (p % 7 == 0) ? 1 : (p == 1500 ? 20000 : 2 + p % 23)
    for (i = 1; i <= n; i++) printf "P%d,%.2f,%d,%.1f,%.5f,%.4f\n", p, 1 + p % 5, 2 + p % 3, (p % 4) / 2, i * 0.9 / n, 0.3 + (i * 7 + p) % 50 / 100
    if (p == 2222) print "P2222x,1.5,3,1,0.5,fast"
  }
}' >"$scratch/batches.csv"
"$program" compute "$scratch/batches.csv" >"$scratch/batches.out" 2>"$scratch/batches.err"
echo $? >"$scratch/batches.status"
cat "$scratch/batches.csv" | "$program" compute - >"$scratch/piped.out" 2>"$scratch/piped.err"
echo $? >"$scratch/piped.status"
[ "$(wc -l <"$scratch/batches.out")" -eq 3001 ] || fail "the batched run wrote $(wc -l <"$scratch/batches.out") lines"
cmp -s "$scratch/batches.out" "$scratch/piped.out" || fail "a file read in batches gives other rows than the same file piped"
[ "$(sed 's/^[^:]*:/FILE:/' "$scratch/batches.err")" = "$(sed 's/^[^:]*:/FILE:/' "$scratch/piped.err")" ] ||
  fail "a file read in batches says $(cat "$scratch/batches.err"), piped $(cat "$scratch/piped.err")"
grep -q ':[0-9]*: column V is not a number ("fast")' "$scratch/batches.err" || fail "the fault reads: $(cat "$scratch/batches.err")"
[ "$(cat "$scratch/batches.status")" = 1 ] && [ "$(cat "$scratch/piped.status")" = 1 ] ||
  fail "statuses $(cat "$scratch/batches.status") and $(cat "$scratch/piped.status") for a file with a fault"

# ---- Signals ---------------------------------------------------------------
# Each close signal during a long run with a report and plots: one line,
# the shell's status, no report, no staged file.
set -m  # background jobs keep SIGINT as it is
for signal_status in TERM:143 INT:130 HUP:129; do
  signal=${signal_status%%:*}
  rm -rf "$scratch/signal" && mkdir -p "$scratch/signal"
  echo old >"$scratch/signal/report.pdf"
  "$program" compute --plot "$scratch/signal/plots" --report "$scratch/signal/report.pdf" "$scratch/many.csv" \
    >/dev/null 2>"$scratch/err" &
  pid=$!
  # Wait (up to a minute) until the run is well under way.
  for _ in $(seq 1 600); do
    [ "$(find "$scratch/signal/plots" -name '*.svg' 2>/dev/null | head -n 20 | wc -l)" -ge 20 ] && break
    sleep 0.1
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq "${signal_status#*:}" ] || fail "SIG$signal: exit $status"
  [ "$(cat "$scratch/err")" = "velocity_profile: interrupted by SIG$signal; the outputs not finished were removed" ] ||
    fail "SIG$signal says: $(cat "$scratch/err")"
  [ "$(cat "$scratch/signal/report.pdf")" = old ] || fail "SIG$signal: the old report was not left as it was"
  [ -z "$(find "$scratch/signal" -name '.*')" ] || fail "SIG$signal left: $(find "$scratch/signal" -name '.*')"
done
# A run waiting for input that does not come (a terminal, a pipe) stops
# at once: the FIFO is held open here and never written.
interrupt_waiting_run compute
[ "$status" -eq 130 ] || fail "SIGINT while waiting for input: exit $status"
[ "$(cat "$scratch/err")" = "velocity_profile: interrupted by SIGINT; the outputs not finished were removed" ] ||
  fail "SIGINT while waiting for input says: $(cat "$scratch/err")"
set +m

# ---- Files as users have them ---------------------------------------------
# The Portuguese field sheet as Excel saves it: Windows-1252, semicolons,
# decimal commas, names with accents and units, depths below the surface in
# cm from the surface down.
printf 'Perfil;L\342mina (m);Largura do fundo (m);Talude;Profundidade do ponto (cm);Velocidade (m/s)\r\n' >"$scratch/campo.csv"
printf 'Se\347\343o 1;1,2;3;1,5;0;0,9\r\nSe\347\343o 1;1,2;3;1,5;110;0,5\r\n' >>"$scratch/campo.csv"
out=$("$program" compute "$scratch/campo.csv" 2>"$scratch/err")
check_run "the Portuguese Windows-1252 file" $? 0 ""
[ "$(echo "$out" | tail -n 1)" = \
  'Seção 1;2;1,2;3;1,5;6,6000004;5,76;0,72473955;1,3103557;1,1218423;4,1745;;;;0,7482629223832301;4,309994668415121;1,201599231236776;1,0708541021424567;0,9166667;' ] ||
  fail "the Portuguese file gives: $out"

# A sheet half in UTF-8, half in Windows-1252 is refused from its first line
# in the other encoding; a point in a decimal-comma file is refused, named.
# From a file and from a pipe alike, nothing but the table's header written.
{
  printf 'Perfil;H;B;Z;Y;V\n'
  for y in 0,1 0,5 0,9; do printf 'Seção 1;1;2;1;%s;0,5\n' "$y"; done
  for y in 0,2 0,6 1; do printf 'Se\347\343o 1;1;2;1;%s;0,6\n' "$y"; done
} >"$scratch/mixed.csv"
printf 'Perfil;Profundidade (mm);B;Z;Y (mm);V\nP1;1.200;3;1,5;100;0,5\nP1;1.200;3;1,5;1100;0,9\n' >"$scratch/grouped.csv"
while IFS='|' read -r name message; do
  out=$("$program" compute "$scratch/$name" 2>"$scratch/err")
  check_run "compute $name" $? 1 "^$scratch/$name:$message"
  [ "$(echo "$out" | wc -l)" -eq 1 ] || fail "compute $name writes: $out"
  out=$(cat "$scratch/$name" | "$program" compute 2>"$scratch/err")
  check_run "compute <$name" $? 1 "^<stdin>:$message"
  [ "$(echo "$out" | wc -l)" -eq 1 ] || fail "compute <$name writes: $out"
done <<CASES
mixed.csv|5: the text is not valid UTF-8 from this line, though the lines before are: it mixes encodings; save the whole file as UTF-8
grouped.csv|2: column H is not a number ("1.200"): the file writes its decimals with a comma (line 2: "1,5"), so a point is a thousands separator or a slip: expected 1,200 or 1200\$
CASES

# CRLF and CR line ends over many blocks read as LF does (line numbers too).
head -n 8001 "$scratch/many.csv" >"$scratch/lf.csv"
echo 'P9,1,2,1,0,x' >>"$scratch/lf.csv"
sed 's/$/\r/' "$scratch/lf.csv" >"$scratch/crlf.csv"
tr '\n' '\r' <"$scratch/lf.csv" >"$scratch/cr.csv"
"$program" compute "$scratch/lf.csv" >"$scratch/lf.out" 2>"$scratch/lf.err"
for ends in crlf cr; do
  "$program" compute "$scratch/$ends.csv" >"$scratch/out" 2>"$scratch/err"
  cmp -s "$scratch/out" "$scratch/lf.out" || fail "$ends line ends give another table"
  [ "$(sed "s/$ends.csv/lf.csv/" "$scratch/err")" = "$(cat "$scratch/lf.err")" ] || fail "$ends line ends say: $(cat "$scratch/err")"
done

# Inputs through a symbolic and a hard link are read as the file itself;
# with two inputs each row names its file.
ln -s gauging.csv "$scratch/linked.csv"
ln "$scratch/gauging.csv" "$scratch/hard-linked.csv"
out=$(cd "$scratch" && "$program" compute linked.csv hard-linked.csv 2>"$scratch/err")
check_run "linked inputs" $? 0 ""
[ "$(echo "$out" | cut -d, -f1-3)" = "file,profile,N
linked.csv,P1,2
hard-linked.csv,P1,2" ] || fail "linked inputs give: $out"

# What is not text is refused at once: a folder, a workbook, NUL bytes
# (/dev/zero would read forever).
printf 'PK\003\004 workbook' >"$scratch/book.xlsx"
while IFS='|' read -r input message; do
  timeout 60 "$program" compute "$input" >/dev/null 2>"$scratch/err"
  check_run "compute $input" $? 1 "$message"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "compute $input says: $(cat "$scratch/err")"
done <<CASES
$scratch/in|^velocity_profile: $scratch/in: is a directory\$
$scratch/book.xlsx|^$scratch/book.xlsx: is a spreadsheet workbook, not text: save it as CSV
/dev/zero|^/dev/zero: is not a text file (it holds NUL bytes)\$
CASES

"$program" compute --section "$scratch/book.xlsx" >/dev/null 2>"$scratch/err"
check_run "compute --section book.xlsx" $? 1 "^$scratch/book.xlsx: is a spreadsheet workbook, not text: save it as CSV"

# On a terminal: a note when standard input is the terminal, and a progress
# line on a run of more than a second, erased at the end; never in a file.
script -qec "\"$program\" compute" /dev/null </dev/null >"$scratch/terminal" 2>&1
grep -q 'reading profiles from standard input; end with Ctrl+D' "$scratch/terminal" ||
  fail "no note on a terminal: $(cat "$scratch/terminal")"
# The run is made to last: half its profiles come after a pause.
head -n 4001 "$scratch/many.csv" >"$scratch/first.csv"
tail -n +4002 "$scratch/many.csv" | head -n 4000 >"$scratch/second.csv"
slow_input="cat \"$scratch/first.csv\"; sleep 2; cat \"$scratch/second.csv\""
script -qec "($slow_input) | \"$program\" compute >/dev/null" /dev/null </dev/null >"$scratch/terminal" 2>&1
grep -q 'velocity_profile: [0-9]* profiles, [0-9]* points read, [0-9]* s' "$scratch/terminal" ||
  fail "no progress on a terminal: $(cat "$scratch/terminal")"
[ "$(tail -c 4 "$scratch/terminal" | od -An -c | tr -d ' ')" = '\r033[K' ] || fail "the progress line is not erased"
(eval "$slow_input") | "$program" compute >/dev/null 2>"$scratch/err"
check_run "a long run into a file" $? 0 ""

# ---- Names with every kind of character ------------------------------------
# A name may hold anything a line can: C0 and C1 controls, DEL, U+FFFE and
# U+FFFF (no characters of an XML document), markup, noncharacters,
# astral characters. The text table shows controls as '?'; every plot is
# valid XML and the report a valid PDF.
{
  echo 'profile,H,B,Z,Y,V'
  for name in 'esc \033]0;PWNED\007' 'c0 \001\002\037 del \177' 'c1 \302\200 \302\233 \302\237' \
    'ffff \357\277\276 \357\277\277' 'markup <&> x' 'nonchar \357\267\220 \360\237\277\276 \364\217\277\277' \
    'astral \360\237\214\212'; do
    printf "\"$name\",1.2,3,1.5,0.1,0.5\n\"$name\",1.2,3,1.5,1.2,0.9\n"
  done
} >"$scratch/names.csv"
printf 'section,station,H,Y,V\n' >"$scratch/names_section.csv"
printf '"s \033 \302\233 \357\277\276",%s\n' 0,0,, 1,1,0.5,0.5 2,0,, >>"$scratch/names_section.csv"
rm -rf "$scratch/names"
"$program" compute --format text --plot "$scratch/names" --report "$scratch/names/r.pdf" "$scratch/names.csv" \
  >"$scratch/out" 2>"$scratch/err"
check_run "names of every kind" $? 0 ""
"$program" compute --section --format text --plot "$scratch/names/sections" --report "$scratch/names/s.pdf" \
  "$scratch/names_section.csv" >>"$scratch/out" 2>"$scratch/err"
check_run "a section's name of every kind" $? 0 ""
LC_ALL=C grep -q $'[\001-\010\013-\037\177]\|\302[\200-\237]' "$scratch/out" && fail "the text table holds controls: $(od -c "$scratch/out" | head)"
grep -qF 'esc ?]0;PWNED?' "$scratch/out" && grep -qF 'c1 ? ? ?' "$scratch/out" || fail "the text table shows: $(cat "$scratch/out")"
[ "$(find "$scratch/names" -name '*.svg' | wc -l)" -eq 8 ] || fail "plots of the names: $(ls -R "$scratch/names")"
find "$scratch/names" -name '*.svg' -print0 | while IFS= read -r -d '' svg; do
  xmllint --noout "$svg" 2>"$scratch/xml" || echo "$svg: $(head -n 3 "$scratch/xml")"
done >"$scratch/invalid"
[ ! -s "$scratch/invalid" ] || fail "plots that are not valid XML: $(cat "$scratch/invalid")"
for pdf in r s; do
  pdfinfo "$scratch/names/$pdf.pdf" >/dev/null 2>&1 || fail "the report $pdf.pdf is not a valid PDF"
done
grep -qF 'markup <&> x' <<<"$(pdftotext "$scratch/names/r.pdf" -)" || fail "the report lost a name"

# ---- Profiles the calculator refuses -------------------------------------
printf 'profile,H,B,Z,Y,V
P,0,2,1,0,1
P,0,2,1,0,1
' >"$scratch/zero.csv"
out=$("$program" compute "$scratch/zero.csv" 2>/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "H = 0 exits $status"
[[ "$out" == *$'\nP,2,0,2,1,2,0,,,,,,,,,,,,,'*'Illegal function call at statement 48' ]] || fail "H = 0 gives: $out"

exit $((failures > 0))
