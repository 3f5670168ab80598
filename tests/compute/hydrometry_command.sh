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
for item in --top=RULE --bottom=RULE --exponent=P --section --verticals VM_x BETA_x station --vertical-rule=RULE \
  --surface-coefficient=K --edge-coefficient=K --method=METHOD --systematic-uncertainty=P uQ95 two-point; do
  grep -q -- "$item" <<<"$help" || fail "the help does not name $item"
done

# The river's section and its verticals (checked against the formulas
# written out independently): exact doubles in CSV, singles in text. Its
# verticals at 1 and 7 m are one-point, at 2.5 and 5.5 m two-point: by
# hand, Q = 1.25 * 0.31 * 0.6 + 1.5 * 0.5 * 1.2 + 1.5 * q(4 m) +
# 1.5 * 0.475 * 1.1 + 1.25 * 0.28 * 0.5 = 2.09125 + 1.5 * 0.89923176;
# the vertical at 4 m (0.2, 0.4 and 0.8 depth) keeps its extended profile.
expected='section,verticals,width,A,Q,V,ALFA,BETA,uQ,uQ95,warnings
R1,7,8,7.075,3.4400976381580435,0.48623288171845136,1.2673746607370517,1.0888774699812385,9.973944332402805,19.94788866480561,'
out=$("$program" compute --section "$river" 2>&1)
[ "$out" = "$expected" ] || fail "the section reads: $out"
expected='R1,7,8,7.075,3.4066792907913577,0.4815094403945382,1.2673746607370517,1.0888774699812385,10.10995119959385,20.2199023991877,'
out=$("$program" compute --section --vertical-rule profile "$river" 2>&1 | tail -n 1)
[ "$out" = "$expected" ] || fail "the section with --vertical-rule profile reads: $out"
expected='R1,7,8,7.075,2.7948000000000004,0.3950247349823322,2.0592937734226298,1.40054330681165,11.317769381223474,22.63553876244695,'
expected+='station 1: 40% of the depth left out of its profile; station 2.5: 20% of the depth left out of its profile; '
expected+='station 4: 20% of the depth left out of its profile; station 5.5: 20% of the depth left out of its profile; '
expected+='station 7: 40% of the depth left out of its profile'
out=$("$program" compute --section --vertical-rule profile --top constant --bottom none "$river" 2>&1 | tail -n 1)
[ "$out" = "$expected" ] || fail "the section with --top constant --bottom none reads: $out"
expected=$(cat <<'TABLE'
section  verticals  width      A          Q           V       ALFA       BETA        uQ      uQ95  warnings
R1               7      8  7.075  3.4400976  0.48623288  1.2673746  1.0888774  9.973945  19.94789

section  station    H     b           q           v       share  rule
R1             0    0   0.5           0                       0  bank
R1             1  0.6  1.25       0.186        0.31  0.06758529  one-point
R1           2.5  1.2   1.5         0.6         0.5   0.2616205  two-point
R1             4  1.5   1.5  0.89923173  0.59948784  0.39209574  profile
R1           5.5  1.1   1.5      0.5225       0.475  0.22782783  two-point
R1             7  0.5  1.25        0.14        0.28  0.05087065  one-point
R1             8    0   0.5           0                       0  bank
TABLE
)
out=$("$program" compute --section --verticals --format text "$river" 2>&1)
[ "$out" = "$expected" ] || fail "the verticals read:"$'\n'"$(diff <(echo "$expected") <(echo "$out"))"
out=$("$program" compute --section --verticals --format json "$river")
grep -q '"by_vertical": \[' <<<"$out" && grep -q '{"station": 8, "H": 0, "b": 0.5, "q": 0, "v": null, "share": 0, "rule": "bank"}' <<<"$out" ||
  fail "the JSON verticals read: $out"
[ "$("$program" compute --section --verticals "$river" | wc -l)" -eq 8 ] || fail "the CSV has not one row per vertical"

# Each fault names its line; the good section after it is still computed.
good=$'G,0,0,,\nG,1,1,0.4,0.5\nG,2,0,,\n'
good_row='G,3,2,1,0.5,0.5,1.058641975308642,1.0208333333333333,,,uncertainty not available: fewer than three verticals with measured neighbours'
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
B,0,1,,\nB,1,1,0.4,0.5\nB,2,0,,\n|2: a vertical of depth above 0 without points (station 0): give --edge-coefficient K for a wall edge
TABLE

# The station's other names, semicolons with decimal commas, one section per file.
out=$(printf 'Estaca;H;Y;V\n0;0;;\n1;1,5;0,6;0,8\n2;0;;\n' | "$program" compute --section)
[ "$out" = $'section;verticals;width;A;Q;V;ALFA;BETA;uQ;uQ95;warnings\nstdin;3;2;1,5;1,2000000000000002;0,8000000000000002;1,0586419753086418;1,0208333333333333;;;uncertainty not available: fewer than three verticals with measured neighbours' ] ||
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
[ "$out" = "R1,7,8,7.075,3.4400976381580435,0.48623288171845136,1.2673746607370517,1.0888774699812385,9.973944332402805,19.94788866480561," ] ||
  fail "the river with D reads: $out"

# Units after the names, as for profiles: converted exactly to metres;
# a unit the column does not take is refused.
while IFS='|' read -r header rows; do
  out=$(printf '%s\n%b' "$header" "$rows" | "$program" compute --section | tail -n 1)
  [ "$out" = "stdin,3,2,1,0.5,0.5,1.058641975308642,1.0208333333333333,,,uncertainty not available: fewer than three verticals with measured neighbours" ] ||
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
grep -q '"A": 1.5, "Q": 1.2000000000000002' <<<"$out" || fail "a semicolon section in JSON reads: $out"

# --verticals goes with --section only.
"$program" compute --verticals "$river" >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "--verticals without --section exits $status"

# The standard's rules, edges, the mean-section method and the
# uncertainty on small sections worked by hand (stations 0 to 4, banks at
# both ends where there are any): CSV rows after the header.
section_rows() {
  local rows=$1
  shift
  printf 'section,station,H,Y,V\n%b' "$rows" | "$program" compute --section "$@" 2>"$scratch/err"
}
# Stations and depths in double precision from their decimals: 1.35 stays 1.35.
[ "$(section_rows 'S,0,0,,\nS,1.35,1,0.4,0.5\nS,2.7,0,,\n' | tail -n 1 | cut -d, -f3-5)" = "2.7,1.35,0.675" ] ||
  fail "a section at 1.35 m reads: $(section_rows 'S,0,0,,\nS,1.35,1,0.4,0.5\nS,2.7,0,,\n')"
# Walls at 0 (H = 1) and 2 with K = 0.7 beside a one-point vertical
# (v = 0.5): v = 0.35 at each wall; A = 0.5 + 1 + 0.5 = 2,
# Q = 0.5 * 0.35 * 2 + 0.5 = 0.85.
out=$(section_rows 'W,0,1,,\nW,1,1,0.4,0.5\nW,2,1,,\n' --edge-coefficient 0.7 --verticals | cut -d, -f3-6,12-)
[ "$out" = $'width,A,Q,V,station,H,b,q,v,share,rule
2,2,0.8500000000000001,0.42500000000000004,0,1,0.5,0.35,0.35,0.20588235294117643,edge
2,2,0.8500000000000001,0.42500000000000004,1,1,1,0.5,0.5,0.588235294117647,one-point
2,2,0.8500000000000001,0.42500000000000004,2,1,0.5,0.35,0.35,0.20588235294117643,edge' ] || fail "walls read: $out"
# A surface point alone, with K = 0.85: v = 0.85 * 0.6 = 0.51; without K
# its extended profile (0.6 * 6/7).
out=$(section_rows 'S,0,1,1,0.6\nS,1,1,1,0.6\n' --surface-coefficient 0.85 --verticals | tail -n 1 | cut -d, -f6,18)
[ "$out" = "0.51,surface" ] || fail "a surface point with --surface-coefficient reads: $out"
out=$(section_rows 'S,0,1,1,0.6\nS,1,1,1,0.6\n' --verticals | tail -n 1 | cut -d, -f6,18)
[ "$out" = "0.5142857142857142,profile" ] || fail "a surface point without its coefficient reads: $out"
# A wall needs a measured neighbour; a vertical without points inside the
# section is a fault even with --edge-coefficient.
while IFS='|' read -r rows message; do
  section_rows "$rows" --edge-coefficient 0.7 >/dev/null
  status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$scratch/err")" = "<stdin>:$message" ] || fail "'$rows' exits $status: $(cat "$scratch/err")"
done <<'TABLE'
W,0,1,,\nW,1,0,,\nW,2,1,0.4,0.5\n|2: a wall edge beside a vertical without points (station 0)
W,0,1,0.4,0.5\nW,1,0,,\nW,2,1,,\n|4: a wall edge beside a vertical without points (station 2)
W,0,0,,\nW,1,1,,\nW,2,1,0.4,0.5\nW,3,0,,\n|3: a vertical of depth above 0 without points (station 1)
TABLE
# Banks at 0 and 4; v = 0.5, 0.7, 0.5 at H = 1, 2, 1: mid-section A = 4,
# Q = 2.4; mean-section panels of mean depth 0.5, 1.5, 1.5, 0.5 and mean
# velocity 0.25, 0.6, 0.6, 0.25: Q = 2.05.
hand='M,0,0,,\nM,1,1,0.2,0.4\nM,1,1,0.8,0.6\nM,2,2,0.8,0.7\nM,3,1,0.4,0.5\nM,4,0,,\n'
[ "$(section_rows "$hand" | tail -n 1 | cut -d, -f4-6)" = "4,2.4,0.6" ] || fail "the hand section reads: $(section_rows "$hand")"
out=$(section_rows "$hand" --method mean-section --verticals | cut -d, -f4-6,12-)
[ "$out" = $'A,Q,V,from,to,width,mean_depth,mean_velocity,q,share
4,2.05,0.5125,0,1,1,0.5,0.25,0.125,0.06097560975609757
4,2.05,0.5125,1,2,1,1.5,0.6,0.8999999999999999,0.43902439024390244
4,2.05,0.5125,2,3,1,1.5,0.6,0.8999999999999999,0.43902439024390244
4,2.05,0.5125,3,4,1,0.5,0.25,0.125,0.06097560975609757' ] || fail "the mean-section panels read: $out"
# A section straight across: uQ = sqrt(1^2 + 0.5^2) %, with P = 2 sqrt(2^2 + 0.5^2) %.
flat='F,0,1,0.4,0.5\nF,1,1,0.4,0.5\nF,2,1,0.4,0.5\nF,3,1,0.4,0.5\nF,4,1,0.4,0.5\n'
[ "$(section_rows "$flat" | tail -n 1 | cut -d, -f9-)" = "1.118033988749895,2.23606797749979," ] ||
  fail "a flat section's uncertainty reads: $(section_rows "$flat")"
[ "$(section_rows "$flat" --systematic-uncertainty 2 | tail -n 1 | cut -d, -f9-10)" = "2.0615528128088303,4.123105625617661" ] ||
  fail "--systematic-uncertainty 2 reads: $(section_rows "$flat" --systematic-uncertainty 2)"
# The standard rule alone refuses the river's vertical at 4 m (0.2, 0.4
# and 0.8 depth): no figures, a warning naming it, status 1.
out=$("$program" compute --section --vertical-rule standard "$river")
status=$?
[ "$status" -eq 1 ] && [ "$(tail -n 1 <<<"$out")" = 'R1,7,8,7.075,,,,,,,station 4: the points form no standard layout (--vertical-rule standard); uncertainty not available' ] ||
  fail "--vertical-rule standard exits $status: $out"
# Nothing measured is no number: one-point verticals with nothing added
# above or below keep none of their depth. By the standard's rule Q
# stands, ALFA and BETA are empty; by their profiles nothing stands.
ones='N,0,0,,\nN,1,1,0.5,0.5\nN,2,1,0.5,0.5\nN,3,0,,\n'
out=$(section_rows "$ones" --top none --bottom none --format json)
status=$?
[ "$status" -eq 1 ] && grep -qF '"Q": null, "V": null, "ALFA": null, "BETA": null, "uQ": null, "uQ95": null' <<<"$out" &&
  grep -qF '"station 1: nothing measured (the rules keep none of its depth)"' <<<"$out" ||
  fail "nothing measured exits $status: $out"
ones='N,0,0,,\nN,1,1,0.4,0.5\nN,2,1,0.4,0.5\nN,3,0,,\n'
out=$(section_rows "$ones" --top none --bottom none)
status=$?
[ "$status" -eq 0 ] && [ "$(tail -n 1 <<<"$out" | cut -d, -f5-8)" = "1,0.5,," ] ||
  fail "one-point verticals with --top none --bottom none exit $status: $out"
for text in nan inf; do
  for format in csv json text; do
    ! grep -qw "$text" <<<"$(section_rows "$ones" --top none --bottom none --vertical-rule profile --verticals --format $format)" ||
      fail "a section with nothing measured prints $text in $format"
  done
done
# The new options go with --section and take their values only.
for options in "--vertical-rule standard" "--edge-coefficient 0.5" "--method mean-section"; do
  # shellcheck disable=SC2086
  err=$("$program" compute $options "$field" 2>&1 >/dev/null)
  [ $? -eq 2 ] && [[ "$err" == "velocity_profile: option '${options%% *}' goes with --section"* ]] || fail "'$options' alone says: $err"
done
for options in "--vertical-rule iso" "--surface-coefficient 0" "--edge-coefficient 1.5" "--method mid" "--systematic-uncertainty -1"; do
  # shellcheck disable=SC2086
  err=$("$program" compute --section $options "$river" 2>&1 >/dev/null)
  [ $? -eq 2 ] && [[ "$err" == "velocity_profile: invalid argument '${options#* }' for '${options%% *}' "* ]] || fail "'$options' says: $err"
done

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
grep -qE '^ *R1 +7 +8\.000 +7\.075 +3\.440 +0\.4862 +1\.267 +1\.089$' <<<"$text" ||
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
