#!/usr/bin/env bash
# The real program's hydrometry: extended profiles on a field file of 1-,
# 2-, 3- and 5-point verticals in a trapezoidal canal under every
# combination of --top and --bottom, and --exponent, the other columns
# unchanged; a river's cross-section with its banks by the mid-section
# method, the faults a section file may hold, its header read as profiles'
# are, its plots and its report.
# Usage: hydrometry_command.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
field="$here/field_verticals.csv"
river="$here/river_section.csv"
scratch=$(mktemp -d)
# shellcheck source=waiting_run.sh
source "$here/waiting_run.sh"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# profile, VM_x, Q_x, ALFA_x, BETA_x and warnings under each set of options
# (checked against the formulas written out independently).
expected=$(cat <<'TABLE'
== 
one point,0.632098930088519,3.476544115486855,1.0489721524912259,1.017467317195221,fewer than 2 points; 100% of the depth extrapolated; Illegal function call at statement 48
two points,0.6864809878360143,6.435759260962634,1.106893640284419,1.0374469970021303,
three points,0.7516244119435577,10.522741767209807,1.0734640432324587,1.02603023922559,
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top constant
one point,0.5921526514608781,3.25683958303483,1.026499507391701,1.0097038921203083,fewer than 2 points; 100% of the depth extrapolated; Illegal function call at statement 48
two points,0.6824856084112656,6.398302578855615,1.1029084758322052,1.036074973805258,
three points,0.7471271555472399,10.459780177661358,1.0695419864458486,1.0247089566620446,
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top none
one point,0.17957083359984136,0.9876395847991274,9.419237146764186,3.0468155579448544,fewer than 2 points; 60% of the depth left out; Illegal function call at statement 48
two points,0.48155764593262707,4.514602930618379,2.04493202272972,1.4052142261788978,20% of the depth left out
three points,0.5215271751793065,7.3013804525102906,2.0223016011863706,1.4062527577616377,20% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --bottom none
one point,0.4525280964886777,2.4889045306877273,2.270237250417146,1.5054152199682704,fewer than 2 points; 60% of the depth extrapolated; 40% of the depth left out; Illegal function call at statement 48
two points,0.6188273570172175,5.801506472036414,1.4430665197387826,1.1911026912666778,20% of the depth left out
three points,0.6833543923733821,9.56696149322735,1.3675523152831706,1.163873619716507,20% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top constant --bottom none
one point,0.4125818178610368,2.2691999982357025,2.2582042246961227,1.5027322531629255,fewer than 2 points; 60% of the depth extrapolated; 40% of the depth left out; Illegal function call at statement 48
two points,0.6148319775924689,5.764049789929396,1.4391865108758939,1.1899319581537926,20% of the depth left out
three points,0.6788571359770643,9.503999903678901,1.3636865904161792,1.162738492363081,20% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top none --bottom none
one point,0,0,,,fewer than 2 points; 100% of the depth left out; Illegal function call at statement 48
two points,0.41390401511383035,3.8803501416921593,2.9932612064733255,1.7108233325113247,40% of the depth left out
three points,0.453257155609131,6.3456001785278335,2.872106447383297,1.685831030037387,40% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --exponent 1/7
one point,0.6296129543788594,3.4628712490837272,1.0375578802949756,1.013321995464853,fewer than 2 points; 100% of the depth extrapolated; Illegal function call at statement 48
two points,0.6872423320078004,6.442896862573129,1.1021768557224396,1.0356398898884245,
three points,0.7523048749550872,10.53226824937122,1.0693043806004878,1.0244145862759142,
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --exponent 0.25 --top constant
one point,0.5809212159619187,3.195066687790553,1.0496569953715746,1.0186702237944376,fewer than 2 points; 100% of the depth extrapolated; Illegal function call at statement 48
two points,0.6781919817632046,6.358049829030043,1.1169282379254883,1.0416787363944584,
three points,0.7428571396101094,10.399999954541531,1.08169967923382,1.0296709978075826,
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
TABLE
)

found=""
unchanged=$("$program" compute "$field" | cut -d, -f1-14,19)
while IFS= read -r options; do
  # shellcheck disable=SC2086 # the options are words
  out=$("$program" compute $options "$field" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "options '$options' exit $status: $out"
  found+="== $options"$'\n'"$(cut -d, -f1,15-18,20 <<<"$out" | tail -n +2)"$'\n'
  [ "$(cut -d, -f1-14,19 <<<"$out")" = "$unchanged" ] || fail "options '$options' change the other columns"
done < <(sed -n 's/^== \{0,1\}//p' <<<"$expected")
[ "$found" = "$expected"$'\n' ] || fail "the extended figures differ:"$'\n'"$(diff <(echo "$expected") <(echo -n "$found"))"

# The calculator's columns of the five-point vertical, and the fitted law
# over the trapezoid.
grep -q '^five points,5,2.4,4,1.5,11.200001,18.240002,0.76427364,1.1021621,1.0378826,13.940352,3.7082531,1.0910224,1.033049,' \
  <<<"$("$program" compute "$field")" || fail "the five-point row changed"

# Wrong values: one line naming the option, status 2.
for options in "--top linear" "--bottom constant" "--exponent 0" "--exponent 1.5" "--exponent 1/0" "--exponent x"; do
  # shellcheck disable=SC2086
  err=$("$program" compute $options "$field" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "'$options' exits $status"
  [[ "$err" == "velocity_profile: invalid argument '${options#* }' for '${options%% *}' "* ]] || fail "'$options' says: $err"
done

# The help names the options and the new columns.
help=$("$program" compute --help)
for item in --top=RULE --bottom=RULE --exponent=P --section --verticals VM_x BETA_x station; do
  grep -q -- "$item" <<<"$help" || fail "the help does not name $item"
done

# The river's section and its verticals (checked against the formulas
# written out independently): exact doubles in CSV, singles in text.
expected='section,verticals,width,A,Q,V,ALFA,BETA
R1,7,8,7.075000137090683,3.406679361835634,0.4815094411060319,1.2673746499564142,1.0888774670494576'
out=$("$program" compute --section "$river" 2>&1)
[ "$out" = "$expected" ] || fail "the section reads: $out"
expected='R1,7,8,7.075000137090683,2.7948000664308674,0.3950247367175486,2.0592937420438466,1.4005432973905176'
out=$("$program" compute --section --top constant --bottom none "$river" 2>&1 | tail -n 1)
[ "$out" = "$expected" ] || fail "the section with --top constant --bottom none reads: $out"
expected=$(cat <<'TABLE'
section  verticals  width          A          Q           V       ALFA       BETA
R1               7      8  7.0750003  3.4066794  0.48150945  1.2673746  1.0888774

section  station    H     b           q           v       share
R1             0    0   0.5           0                       0
R1             1  0.6  1.25  0.18573318   0.3095553  0.06815038
R1           2.5  1.2   1.5   0.5883189   0.4902657  0.25904354
R1             4  1.5   1.5  0.89923173  0.59948784  0.39594206
R1           5.5  1.1   1.5  0.51229197  0.46571997  0.22556803
R1             7  0.5  1.25  0.13979916  0.27959833  0.05129598
R1             8    0   0.5           0                       0
TABLE
)
out=$("$program" compute --section --verticals --format text "$river" 2>&1)
[ "$out" = "$expected" ] || fail "the verticals read:"$'\n'"$(diff <(echo "$expected") <(echo "$out"))"
out=$("$program" compute --section --verticals --format json "$river")
grep -q '"by_vertical": \[' <<<"$out" && grep -q '{"station": 8, "H": 0, "b": 0.5, "q": 0, "v": null, "share": 0}' <<<"$out" ||
  fail "the JSON verticals read: $out"
[ "$("$program" compute --section --verticals "$river" | wc -l)" -eq 8 ] || fail "the CSV has not one row per vertical"

# Each fault names its line; the good section after it is still computed.
good=$'G,0,0,,\nG,1,1,0.4,0.5\nG,2,0,,\n'
good_row='G,3,2,1,0.4992827347960378,0.4992827347960378,1.0586419753086416,1.020833333333333'
while IFS='|' read -r rows message; do
  printf 'section,station,H,Y,V\n%b%s' "$rows" "$good" >"$scratch/s.csv"
  out=$("$program" compute --section "$scratch/s.csv" 2>"$scratch/err")
  status=$?
  [ "$status" -eq 1 ] || fail "'$rows' exits $status"
  [ "$(cat "$scratch/err")" = "$scratch/s.csv:$message" ] || fail "'$rows' says: $(cat "$scratch/err")"
  [ "$(tail -n 1 <<<"$out")" = "$good_row" ] || fail "'$rows' loses the good section: $out"
done <<'TABLE'
B,0,0,,\nB,2,1,0.4,0.5\nB,1,1,0.4,0.5\n|4: stations do not increase across the section (1)
B,0,-1,,\nB,1,1,0.4,0.5\n|2: H is not a depth of 0 or more (-1)
B,0,0,,\nB,1,1,,\nB,2,0,,\n|3: a vertical of depth above 0 without points (station 1)
B,0,1,0.2,0.5\nB,0,1.2,0.6,0.5\nB,1,0,,\n|3: H differs within the vertical (1.2)
B,0,1,0.2,0.5\nB,0,1,0.6,0.5\nB,0,1,0.4,0.5\nB,1,0,,\n|4: the points of the vertical are not in order of height (0.4)
B,0,1,0.6,\nB,1,0,,\n|2: no value for V (B,0,1,0.6,)
B,0,0,0,0.3\nB,1,1,0.5,0.5\n|2: a velocity at a vertical of depth 0 (0.3)
B,0,1,0.5,0.5\n|2: a section needs two verticals or more (B)
TABLE

# The station's other names, semicolons with decimal commas, one section per file.
out=$(printf 'Estaca;H;Y;V\n0;0;;\n1;1,5;0,6;0,8\n2;0;;\n' | "$program" compute --section)
[ "$out" = $'section;verticals;width;A;Q;V;ALFA;BETA\nstdin;3;2;1,5;1,1982785764063044;0,7988523842708696;1,0586419753086422;1,0208333333333335' ] ||
  fail "a semicolon section reads: $out"

# A full disk is a failure, said so.
err=$("$program" compute --section "$river" 2>&1 >/dev/full)
status=$?
[ "$status" -eq 1 ] && [ "$err" = "velocity_profile: write error: No space left on device" ] ||
  fail "a full disk exits $status and says: $err"

# The same river with D, the depth below the surface, each vertical from
# the surface down: Y = H - D taken exactly from the decimals, so the
# figures are those from Y to the last digit (0.6 - 0.36 in singles is
# one unit in the last place above 0.24).
out=$(printf 'section,station,H,D,V\nR1,0,0,,\nR1,1,0.6,0.36,0.31\nR1,2.5,1.2,0.24,0.58\nR1,2.5,1.2,0.96,0.42
R1,4,1.5,0.3,0.71\nR1,4,1.5,0.6,0.66\nR1,4,1.5,1.2,0.5\nR1,5.5,1.1,0.22,0.55\nR1,5.5,1.1,0.88,0.4\nR1,7,0.5,0.3,0.28
R1,8,0,,\n' | "$program" compute --section | tail -n 1)
[ "$out" = "R1,7,8,7.075000137090683,3.406679361835634,0.4815094411060319,1.2673746499564142,1.0888774670494576" ] ||
  fail "the river with D reads: $out"

# Units after the names, as for profiles: converted exactly to metres;
# a unit the column does not take is refused.
while IFS='|' read -r header rows; do
  out=$(printf '%s\n%b' "$header" "$rows" | "$program" compute --section | tail -n 1)
  [ "$out" = "stdin,3,2,1,0.4992827347960378,0.4992827347960378,1.0586419753086416,1.020833333333333" ] ||
    fail "a section with the header $header reads: $out"
done <<'TABLE'
Station (m),H [m],Y (m),V (m/s)|0,0,,\n1,1,0.4,0.5\n2,0,,\n
Estaca (cm),Profundidade (cm),Profundidade do ponto (cm),Velocidade (cm/s)|0,0,,\n100,100,60,50\n200,0,,\n
TABLE
err=$(printf 'station,H (in),Y,V\n0,0,,\n' | "$program" compute --section 2>&1 >/dev/null)
[ "$err" = '<stdin>:1: unknown unit "in" for column H: expected m, cm, mm or ft (station,H (in),Y,V)' ] ||
  fail "inches say: $err"

# JSON and text keep the decimal point whatever the input's convention.
out=$(printf 'Estaca;H;Y;V\n0;0;;\n1;1,5;0,6;0,8\n2;0;;\n' | "$program" compute --section --format json)
grep -q '"A": 1.5, "Q": 1.1982785764063044' <<<"$out" || fail "a semicolon section in JSON reads: $out"

# --verticals goes with --section only.
"$program" compute --verticals "$river" >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "--verticals without --section exits $status"

# A plot per section and the report: its title, a page for the sections
# and one per section, the figures rounded with their units, the
# verticals' table; two sections, the second with many verticals, whose
# table goes on to a page of its own.
{
  cat "$river"
  printf 'W,0,0,,\n'
  for station in $(seq 1 29); do printf 'W,%s,1,0.2,0.4\nW,%s,1,0.8,0.6\n' "$station" "$station"; done
  printf 'W,30,0,,\n'
} >"$scratch/two.csv"
"$program" compute --section --plot "$scratch/plots" --report "$scratch/r.pdf" --title "Two sections" \
  --site "Bridge" "$scratch/two.csv" >/dev/null 2>"$scratch/err"
status=$?
[ "$status" -eq 0 ] && [ ! -s "$scratch/err" ] || fail "the section report exits $status: $(cat "$scratch/err")"
[ -s "$scratch/plots/R1.svg" ] && [ -s "$scratch/plots/W.svg" ] || fail "the section plots are missing: $(ls "$scratch/plots")"
grep -q 'station across the section (m)' "$scratch/plots/R1.svg" || fail "the section plot has no station axis"
info=$(pdfinfo "$scratch/r.pdf" 2>&1)
grep -q '^Title: *Two sections$' <<<"$info" && grep -q '^Pages: *4$' <<<"$info" || fail "the report's info: $info"
text=$(pdftotext -layout "$scratch/r.pdf" - 2>&1)
for item in 'Site: Bridge' 'mid-section method' 'Q (m³/s)' 'A (m²)' 'page 1 of 4' 'page 4 of 4' 'Section R1' \
  'Section W: verticals (continued)' 'station (m)' 'q (m²/s)' 'depth below the surface (m)' 'V (m/s)'; do
  grep -qF -- "$item" <<<"$text" || fail "the report does not show '$item'"
done
grep -qE '^ *R1 +7 +8\.000 +7\.075 +3\.407 +0\.4815 +1\.267 +1\.089$' <<<"$text" ||
  fail "the report's summary row reads: $(grep R1 <<<"$text" | head -n 1)"

# A close signal while the report of many sections is drawn, and while
# the run waits for input that does not come: one line, the shell's
# status, the old report left as it was, no staged file.
awk 'BEGIN {
  print "section,station,H,Y,V"
  for (s = 0; s < 300; s++) {
    printf "S%d,0,0,,\n", s
    for (k = 1; k < 30; k++) {
      h = 1 + 0.5 * (k < 15 ? k : 30 - k) / 15
      printf "S%d,%d,%.3f,%.3f,0.4\nS%d,%d,%.3f,%.3f,0.6\n", s, k, h, 0.2 * h, s, k, h, 0.8 * h
    }
    printf "S%d,30,0,,\n", s
  }
}' >"$scratch/many.csv"
set -m  # background jobs keep SIGINT as it is
mkdir -p "$scratch/signal"
echo old >"$scratch/signal/report.pdf"
"$program" compute --section --report "$scratch/signal/report.pdf" "$scratch/many.csv" >/dev/null 2>"$scratch/err" &
pid=$!
# Wait (up to a minute) until the report is being drawn.
for _ in $(seq 1 600); do
  [ -n "$(find "$scratch/signal" -name '.report.pdf.*')" ] && break
  sleep 0.1
done
kill -s TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM during the section report: exit $status"
[ "$(cat "$scratch/err")" = "velocity_profile: interrupted by SIGTERM; the outputs not finished were removed" ] ||
  fail "SIGTERM during the section report says: $(cat "$scratch/err")"
[ "$(cat "$scratch/signal/report.pdf")" = old ] || fail "SIGTERM: the old report was not left as it was"
[ -z "$(find "$scratch/signal" -name '.*')" ] || fail "SIGTERM left: $(find "$scratch/signal" -name '.*')"
interrupt_waiting_run compute --section --report "$scratch/signal/report.pdf"
[ "$status" -eq 130 ] || fail "SIGINT while waiting for sections: exit $status"
[ "$(cat "$scratch/err")" = "velocity_profile: interrupted by SIGINT; the outputs not finished were removed" ] ||
  fail "SIGINT while waiting for sections says: $(cat "$scratch/err")"
[ "$(cat "$scratch/signal/report.pdf")" = old ] || fail "SIGINT: the old report was not left as it was"
set +m

exit $((failures > 0))
