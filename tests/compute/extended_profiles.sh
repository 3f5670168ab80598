#!/usr/bin/env bash
# The real program's extended profiles on a field file of 1-, 2-, 3- and
# 5-point verticals in a trapezoidal canal: every combination of --top and
# --bottom, and --exponent; the other columns stay as they are.
# Usage: extended_profiles.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
field="$here/field_verticals.csv"
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# profile, VM_x, Q_x, ALFA_x, BETA_x and warnings under each set of options
# (checked against the formulas written out independently).
expected=$(cat <<'TABLE'
== 
one point,0.632098930088519,3.476544115486855,1.0489721524912259,1.017467317195221,fewer than 2 points; 100% of the depth extrapolated
two points,0.6864809878360143,6.435759260962634,1.106893640284419,1.0374469970021303,
three points,0.7516244119435577,10.522741767209807,1.0734640432324587,1.02603023922559,
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top constant
one point,0.5921526514608781,3.25683958303483,1.026499507391701,1.0097038921203083,fewer than 2 points; 100% of the depth extrapolated
two points,0.6824856084112656,6.398302578855615,1.1029084758322052,1.036074973805258,
three points,0.7471271555472399,10.459780177661358,1.0695419864458486,1.0247089566620446,
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top none
one point,0.17957083359984136,0.9876395847991274,9.419237146764186,3.0468155579448544,fewer than 2 points; 60% of the depth left out
two points,0.48155764593262707,4.514602930618379,2.04493202272972,1.4052142261788978,20% of the depth left out
three points,0.5215271751793065,7.3013804525102906,2.0223016011863706,1.4062527577616377,20% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --bottom none
one point,0.4525280964886777,2.4889045306877273,2.270237250417146,1.5054152199682704,fewer than 2 points; 60% of the depth extrapolated; 40% of the depth left out
two points,0.6188273570172175,5.801506472036414,1.4430665197387826,1.1911026912666778,20% of the depth left out
three points,0.6833543923733821,9.56696149322735,1.3675523152831706,1.163873619716507,20% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top constant --bottom none
one point,0.4125818178610368,2.2691999982357025,2.2582042246961227,1.5027322531629255,fewer than 2 points; 60% of the depth extrapolated; 40% of the depth left out
two points,0.6148319775924689,5.764049789929396,1.4391865108758939,1.1899319581537926,20% of the depth left out
three points,0.6788571359770643,9.503999903678901,1.3636865904161792,1.162738492363081,20% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --top none --bottom none
one point,0,0,nan,nan,fewer than 2 points; 100% of the depth left out
two points,0.41390401511383035,3.8803501416921593,2.9932612064733255,1.7108233325113247,40% of the depth left out
three points,0.453257155609131,6.3456001785278335,2.872106447383297,1.685831030037387,40% of the depth left out
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --exponent 1/7
one point,0.6296129543788594,3.4628712490837272,1.0375578802949756,1.013321995464853,fewer than 2 points; 100% of the depth extrapolated
two points,0.6872423320078004,6.442896862573129,1.1021768557224396,1.0356398898884245,
three points,0.7523048749550872,10.53226824937122,1.0693043806004878,1.0244145862759142,
five points,0.764273696802397,13.94035304600811,1.1021618984676351,1.03788236503181,
== --exponent 0.25 --top constant
one point,0.5809212159619187,3.195066687790553,1.0496569953715746,1.0186702237944376,fewer than 2 points; 100% of the depth extrapolated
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
  [[ "$err" == "velocity_profile: ${options%% *}: "* ]] || fail "'$options' says: $err"
done

# The help names the options and the new columns.
help=$("$program" compute --help)
for item in --top=RULE --bottom=RULE --exponent=P VM_x BETA_x; do
  grep -q -- "$item" <<<"$help" || fail "the help does not name $item"
done

exit $((failures > 0))
