// The batch command's entry: the run of profiles or of sections; the help
// text; the reading of single numbers for other front ends.
#include "compute/compute.h"

#include <unistd.h>

#include <string>

#include "compute/runs.h"
#include "drawing/drawing.h"
#include "files/files.h"
#include "kernel/kernel.h"
#include "messages/messages.h"
#include "reading/reading.h"
#include "results/results.h"

namespace rt {

using namespace batch;

// The table's form: text on a terminal unless a format was chosen.
table_format batch::table_format_for(output_format chosen) {
  // Only automatic depends on the environment: standard output is tested each time this is called,
  // so the same options give aligned text on a terminal and CSV when the output is piped or
  // redirected to a file.
  switch (chosen) {
    case output_format::automatic: return isatty(STDOUT_FILENO) ? table_format::text : table_format::csv;
    case output_format::text: return table_format::text;
    case output_format::csv: return table_format::csv;
    case output_format::json: return table_format::json;
  }
  // Reached only when chosen holds a value outside the four enumerators, for example one made by a
  // cast; CSV is then the fallback.
  return table_format::csv;
}


// The report's first lines: the title given or the inputs' names, the
// site and the date given, and how the numbers are shown.
report_heading batch::report_heading_of(const compute_options& options) {
  report_heading heading;
  heading.title = options.title;
  // With no title given, the inputs' names are joined with ", " in the order given, and "-" is
  // shown as the translated "standard input"; for example a.csv, - and b.csv give "a.csv, standard
  // input, b.csv".
  if (heading.title.empty()) {
    for (const std::string& file : options.files) {
      heading.title += (heading.title.empty() ? "" : ", ") + (file == "-" ? std::string(translate("standard input")) : file);
    }
    // An empty file list means the run reads standard input, so the title names it. This also
    // covers a list whose names are all empty strings.
    if (heading.title.empty()) heading.title = translate("standard input");
  }
  heading.site = options.site;
  heading.date = options.date;
  // A section run gets two notes (the summing method and how verticals are extended) and a profile
  // run gets one about the _x columns. Both kinds then end with the rounding and units note.
  if (options.section) {
    // Any method other than mean_section is described as mid-section, so a new method needs its
    // own note here.
    const bool mean_section = options.section_rules.method == hydrometry::section_method::mean_section;
    heading.notes.push_back(mean_section ? translate("Each section summed by the mean-section method.")
                                         : translate("Each section summed by the mid-section method."));
    heading.notes.push_back(translate_with("Each vertical extended to the bed and the surface, %s (--bottom, --top, --exponent).",
                                           {extension_rules_text(options.extension)}));
  } else {
    heading.notes.push_back(translate_with(
        "VM_x, Q_x, ALFA_x and BETA_x: each profile extended to the bed and the surface, %s (--bottom, --top, --exponent).",
        {extension_rules_text(options.extension)}));
  }
  // Pushed after either branch, so this note is always the last of the heading's notes.
  heading.notes.push_back(
      translate("Figures rounded to 4 significant digits; the CSV and JSON output give them exactly. "
                "Units: metres and seconds."));
  return heading;
}


int run_compute(const compute_options& options) {
  // Set before the signals are taken and before any file is read, so every profile or section of
  // the run is computed in the same arithmetic.
  set_extended_precision();
  // A signal ends the run between two profiles, in order, or at once when
  // the run waits for input.
  take_close_signals();
  // The runner's result is returned unchanged as the process exit status; options.section alone
  // decides between cross-sections and profiles.
  return options.section ? run_sections(options) : run_profiles(options);
}

namespace {

// text in unit, exactly, in metres.
bool read_exact(std::string_view text, std::string_view unit, batch::exact_decimal& value, std::string& why) {
  // The unit is looked up before the text is parsed, so an unknown unit is reported even when the
  // number is also bad. On failure why holds the reason and value must not be used.
  batch::unit_factor factor;
  if (!batch::find_unit(unit, factor)) {
    why = "unknown unit \"" + std::string(unit) + "\"";
    return false;
  }
  if (!batch::parse_decimal(text, false, value, why)) return false;
  // Scaling is done on the exact decimal, so 35 in cm becomes exactly 0.35 m with no rounding yet;
  // rounding to single happens later and only once.
  value = batch::scaled(std::move(value), factor);
  return true;
}

}  // namespace

bool read_measured_number(std::string_view text, std::string_view unit, float& value, std::string& why) {
  // With no unit, the text is first tried by read_single_field, the calculator's own line entry.
  // Only when that refuses it does it fall through to the exact reader, which is then given the
  // empty unit.
  if (unit.empty() && read_single_field(text, value)) return true;
  batch::exact_decimal exact;
  // The && chain rounds only after a successful read, and value is written only by
  // round_to_single; on any failure why carries the first reason met.
  return read_exact(text, unit, exact, why) && batch::round_to_single(exact, value, why);
}

bool height_from_depth(std::string_view depth, std::string_view depth_below_surface, std::string_view unit,
                       float& height, std::string& why) {
  batch::exact_decimal surface, point;
  // Both texts are read in the same unit and subtracted as exact decimals, then rounded once. For
  // example, H 1.2 and D 0.5 give the single nearest 0.7, not the difference of two already
  // rounded singles. The surface depth is read first, so its fault is the one reported when both
  // texts are bad.
  return read_exact(depth, unit, surface, why) && read_exact(depth_below_surface, unit, point, why) &&
         batch::round_to_single(batch::difference(surface, point), height, why);
}

// The help is built from separately translated paragraphs joined by blank lines, so each paragraph
// is one translation unit and can be translated on its own.
std::string compute_input_help() {
  std::string text = translate(R"help(Input: delimited text with a header line; one row per measured point.
  The separator is found from the header (comma, semicolon or tab), or
  named by a first line sep=; as spreadsheets write it. With semicolons a
  decimal comma is accepted too (0,85). Blank lines (or lines of separators
  alone) and lines starting with # are skipped. UTF-8 with or without a
  byte-order mark, UTF-16 with its byte-order mark, and Windows-1252 (a
  file that is not UTF-8) are read, names come out in UTF-8; LF, CRLF and
  CR line ends. A spreadsheet workbook (.xlsx, .ods, .xls) must be saved
  as CSV first.)help");
  text += "\n\n";
  text += translate(R"help(Columns, by header name (any case, with or without accents, spaces or
underscores, any order; other columns are ignored):
  profile  perfil: the profile's name (optional: without it the file is
           one profile)
  H        depth, flow depth, profundidade, lamina: flow depth (m)
  B        width, bottom width, largura, largura do fundo: bottom width (m)
  Z        side slope, talude: horizontal per 1 vertical
  Y        height, altura: height of the point above the bed (m)
  D        point depth, profundidade do ponto: depth of the point below
           the surface (m), instead of Y: Y = H - D
  V        velocity, velocidade: velocity at that point (m/s)
  A unit may follow a name in parentheses or brackets: (m), (cm), (mm),
  (ft) for H, B, Y and D; (m/s), (cm/s), (mm/s), (ft/s) for V. Values are
  converted to metres exactly from their decimal text and rounded once, so
  35 in "Altura (cm)" is the same number as 0.35 in metres.
  The rows of a profile are consecutive and are taken in file order (an id
  that comes back after another profile starts a profile of its own). H, B
  and Z may be given on the profile's first row only, or on every row, where
  they must agree. A profile whose heights strictly decrease (given from
  the surface down) is read in reverse, without a warning: that is the
  usual field practice.
  Numbers: an optional sign, digits with at most one decimal separator, an
  optional exponent with E or D (+0.5, 05, .25, 2., 5.00E-01, 1D-3),
  rounded once to single precision from the whole decimal text; nan, inf,
  hexadecimal and thousands separators are refused.)help");
  text += "\n\n";
  // Only the word "Example:" goes through translation; the sample rows after it are appended as
  // they are.
  text += translate("Example:");
  // The example is a file, whose column names are the same in every language.
  text += R"help(
  profile,H,B,Z,Y,V
  P1,1.2,3,1.5,0.1,0.5
  P1,,,,0.6,0.8
  P1,,,,1.2,0.9

)help";
  // xgettext:no-c-format
  text += translate(R"help(Cross-sections (--section): one row per measured point, with the columns
  section  secao, seção: the section's name (optional: without it the file
           is one section)
  station  estaca, distance, distância: distance across the section (m)
  H        depth at that station (m)
  Y, V     height of the point above the bed (m) and its velocity (m/s);
           D, the point's depth below the surface, instead of Y: Y = H - D
  Names, units and numbers are read as for profiles (H (cm), Profundidade
  do ponto, Velocidade (cm/s), ...), but in double precision from their
  decimal text (1.35 stays 1.35), Y = H - D exactly.
  The rows of a vertical share its station and H, its points from the bed
  up or from the surface down; stations increase across the section. A
  bank is a row with H = 0 and no Y (or D) and V; a first or last vertical
  with H above 0 and no point is a wall, taken with --edge-coefficient K
  as K times its neighbour's mean velocity.
  A vertical whose points lie at the standard depths (r = D/H: 0.6;
  0.2 and 0.8; 0.2, 0.6 and 0.8; surface, 0.2, 0.6, 0.8 and bed; surface,
  0.2, 0.4, 0.6, 0.8 and bed; each within max(0.01 m, 0.02 H), the surface
  point at r <= 0.1, the bed point at r >= 0.9) takes the standard's mean
  velocity (0.6: v0.6; 0.2/0.8: their mean; ...; a surface point alone K
  times its velocity with --surface-coefficient K); any other vertical its
  extended profile's, as for profiles (--vertical-rule). The section is
  summed by the mid-section method (or --method mean-section, panel by
  panel), q = v H for each vertical: one row per section with section,
  verticals, width, A, Q, V, ALFA, BETA, uQ, uQ95 and warnings. ALFA and
  BETA are the extended profiles'. uQ is the uncertainty of Q in percent
  (one standard deviation: the verticals' scatter about the straight line
  between their neighbours, 1 % systematic and 0.5 % for the meter), uQ95
  twice it. Figures where nothing was measured are left empty (null in
  JSON), with a warning, and the exit status is 1. --verticals adds each
  vertical's station, H, width b, discharge per metre q, mean velocity v,
  share of Q and rule (one-point, two-point, three-point, five-point,
  six-point, surface, profile, edge or bank); by the mean-section method
  each panel's from, to, width, mean_depth, mean_velocity, q and share.
  --plot draws each section (the bed, the verticals and their points, the
  water coloured by velocity); --report gives the table of sections, then
  a page per section with its plot and verticals.)help");
  // The output paragraph ends with its own newline, and the assembled text is returned without
  // further formatting.
  text += "\n\n";
  text += translate(R"help(Output: one row per profile: profile, N, H, B, Z, T, A, VM, ALFA, BETA, Q,
  m, ALFA_m, BETA_m, VM_x, Q_x, ALFA_x, BETA_x, coverage, warnings; with
  two or more input files a first column, file, holds the file's name as
  given. T to Q are the calculator's, from the lowest to the highest
  point; m is the fitted power law v = a y^(1/m) and ALFA_m, BETA_m its
  coefficients over the trapezoid. VM_x, Q_x, ALFA_x and BETA_x extend the
  profile to the bed and the surface (--top, --bottom, --exponent) and are
  computed in double precision. Where the calculator itself would stop
  with a runtime error (VM, ALFA or BETA not finite), VM, ALFA, BETA and Q
  are left empty and the warnings name the error. Faults are reported on
  standard error as FILE:LINE: what is wrong (the text found); the profile
  is then skipped and the exit status is 1. No report or plot may be an
  input file. On a terminal a run of more than a second shows its progress
  on standard error.
)help");
  return text;
}

}  // namespace rt
