// The command line, read with getopt_long in two steps: the program's own
// options up to the mode, then the options and files of compute. The help
// texts are written out here in the usual GNU shape, so that each mode and
// option is one line and the batch command's help ends with its input
// format; every fault is one line and a pointer to the help, as the GNU
// tools word them.
#include <getopt.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/version.h"
#include "messages/messages.h"

namespace rt {
namespace {

constexpr const char* program_name = "velocity_profile";

// The options of compute, shown by both helps.
constexpr const char* compute_option_lines = translatable(
    "      --format=FORMAT   text, csv or json; default text on a terminal, else csv\n"
    "      --plot=DIR        write one SVG plot per profile (or section) into DIR\n"
    "      --report=FILE     write a PDF report: the table, then a page per profile\n"
    "                          (or per section, with its verticals)\n"
    "      --title=TEXT      the report's title (default: the input files' names)\n"
    "      --site=TEXT       a line naming the site on the report's first page\n"
    "      --date=TEXT       a line giving the date on the report's first page\n"
    "      --top=RULE        the profile above its highest point, for VM_x, Q_x,\n"
    "                          ALFA_x and BETA_x: power (default), constant or none\n"
    "      --bottom=RULE     the profile below its lowest point: power (default) or\n"
    "                          none\n"
    "      --exponent=P      the power law's exponent, 0 < P <= 1, a decimal or a\n"
    "                          fraction such as 1/7; default 1/6\n"
    "      --section         the files hold cross-sections: a row per point with its\n"
    "                          station; a row per section with Q and its uncertainty\n"
    "      --verticals       with --section, each vertical's width, flow, share and\n"
    "                          rule (each panel's with --method=mean-section)\n"
    "      --vertical-rule=RULE\n"
    "                        with --section, each vertical's mean velocity: auto\n"
    "                          (default) the standard's rule where its points form\n"
    "                          one of its layouts, else the extended profile;\n"
    "                          standard: refuse any other layout; profile: the\n"
    "                          extended profile throughout\n"
    "      --surface-coefficient=K\n"
    "                        a surface point alone gives K times its velocity,\n"
    "                          0 < K <= 1\n"
    "      --edge-coefficient=K\n"
    "                        a first or last vertical of depth above 0 without\n"
    "                          points is a wall: K times its neighbour's velocity,\n"
    "                          0 < K <= 1\n"
    "      --method=METHOD   with --section: mid-section (default) or mean-section\n"
    "      --systematic-uncertainty=P\n"
    "                        the systematic part of Q's uncertainty uQ, in\n"
    "                          percent; default 1\n");

// Built from three pieces; the compute option lines are the same block that compute_help inserts,
// so both helps always list those options identically.
std::string program_help() {
  std::string text = translate(
      "Usage: velocity_profile [--terminal]\n"
      "  or:  velocity_profile compute [OPTION]... [FILE]...\n"
      "Computes the mean velocity and the Coriolis (ALFA) and Boussinesq (BETA)\n"
      "coefficients of velocity profiles measured over the depth of a trapezoidal\n"
      "channel.\n"
      "\n"
      "Modes:\n"
      "  (no arguments)        the interactive calculator in its window\n"
      "  -t, --terminal        the interactive calculator in this terminal\n"
      "  compute [FILE]...     profiles from FILEs or standard input, a row for each\n"
      "\n"
      "Options of compute:\n");
  // The whole option block goes through translate as one piece, the same piece compute_help uses,
  // so one catalog entry serves both helps.
  text += translate(compute_option_lines);
  text += translate(
      "\n"
      "Other options:\n"
      "  -h, --help            show this help and exit\n"
      "  -V, --version         show the version and exit\n"
      "\n"
      "'velocity_profile compute --help' explains the input format.\n"
      "Full documentation: man velocity_profile\n");
  return text;
}

// Used only for 'compute --help'; it repeats the option lines, drops the other modes, and adds the
// input format from compute_input_help and the exit statuses.
std::string compute_help() {
  std::string text = translate(
      "Usage: velocity_profile compute [OPTION]... [FILE]...\n"
      "Computes the velocity profiles measured in each FILE (standard input when\n"
      "there is none, or for -) and writes one row of results per profile.\n"
      "\n");
  text += translate(compute_option_lines);
  text += translate(
      "  -h, --help            show this help and exit\n"
      "\n");
  text += compute_input_help();
  text += translate(
      "\n"
      "Exit status: 0 when every profile gave its figures, 1 when a profile was\n"
      "skipped or gave none, a file could not be read or an output written, 2 for\n"
      "a wrong command line or an output that would replace an input, 130, 143\n"
      "or 129 when SIGINT, SIGTERM or SIGHUP ended the run.\n");
  return text;
}

// A named choice of an option; null when the name is not one of them.
template <typename Rule>
const Rule* find_rule(const std::map<std::string, Rule>& rules, const std::string& name) {
  // The pointer refers into one of the namespace-level maps below, which live for the whole run,
  // so callers may dereference it after returning.
  auto found = rules.find(name);
  return found == rules.end() ? nullptr : &found->second;
}

// Each map holds the exact words an option accepts, compared case-sensitively by std::string; a
// word missing here is reported with the list of choices passed to invalid().
const std::map<std::string, output_format> formats = {
    {"text", output_format::text}, {"csv", output_format::csv}, {"json", output_format::json}};
const std::map<std::string, hydrometry::top_rule> top_rules = {
    {"power", hydrometry::top_rule::power}, {"constant", hydrometry::top_rule::constant}, {"none", hydrometry::top_rule::none}};
const std::map<std::string, hydrometry::bottom_rule> bottom_rules = {{"power", hydrometry::bottom_rule::power},
                                                                     {"none", hydrometry::bottom_rule::none}};
const std::map<std::string, hydrometry::vertical_rule_choice> vertical_rule_choices = {
    {"auto", hydrometry::vertical_rule_choice::automatic},
    {"standard", hydrometry::vertical_rule_choice::standard},
    {"profile", hydrometry::vertical_rule_choice::profile}};
const std::map<std::string, hydrometry::section_method> section_methods = {
    {"mid-section", hydrometry::section_method::mid_section},
    {"mean-section", hydrometry::section_method::mean_section}};

// A percentage from 0 to 100, a plain decimal; none otherwise.
std::optional<double> read_percent(const std::string& text) {
  // Only digits and dots get through, so a sign, an exponent, spaces, "inf" or "nan" are refused
  // before strtod sees them.
  if (text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod must consume every character: "1.2.3" stops at the second dot and is refused, while
  // "2.5" gives 2.5, which the caller turns into 0.025.
  if (end != text.c_str() + text.size() || !(value >= 0 && value <= 100)) return std::nullopt;
  return value;
}

// The exponent (or a coefficient) as a decimal or a fraction N/D; none
// when it is neither or falls outside (0, 1].
std::optional<double> read_exponent(const std::string& text) {
  // With no slash, substr(0, npos) is the whole text, so "0.5" is read as a single number.
  const size_t slash = text.find('/');
  auto number = [](const std::string& part) -> std::optional<double> {
    // The allowed characters admit forms like "1e-1", but a second slash is refused here, so
    // "1/7/2" fails on its denominator "7/2".
    if (part.empty() || part.find_first_not_of("0123456789.eE-") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    if (end != part.c_str() + part.size()) return std::nullopt;
    return value;
  };
  std::optional<double> value = number(text.substr(0, slash));
  if (value && slash != std::string::npos) {
    const std::optional<double> denominator = number(text.substr(slash + 1));
    // "1/7" gives 1 / 7 ≈ 0.142857; if either part is bad, the result is none.
    value = denominator ? std::optional<double>(*value / *denominator) : std::nullopt;
  }
  // The range check is left to hydrometry::valid_exponent, which also serves the surface and edge
  // coefficients.
  if (!value || !hydrometry::valid_exponent(*value)) return std::nullopt;
  return value;
}

// A default command_line switched to finished, with empty output and error; callers fill in one of
// them.
command_line finished(exit_status status) {
  command_line result;
  result.mode = run_mode::finished;
  result.status = status;
  return result;
}

// Gives two lines on standard error, e.g. "velocity_profile: extra operand 'foo'" and then the
// pointer to --help, with exit status 2.
command_line wrong_command(const std::string& what) {
  command_line result = finished(exit_status::wrong_command);
  result.error = std::string(program_name) + ": " + what + "\n" +
                 translate_with("Try '%s --help' for more information.", {program_name}) + "\n";
  return result;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The arguments as getopt_long wants them: writable, and reordered by it
// (options first) without touching the caller's array.
class argument_list {
 public:
  // The strings are copied once and never resized, so the pointers taken into them stay valid
  // while getopt_long permutes pointers_.
  argument_list(int count, const char* const* values) : texts_(values, values + count) {
    for (std::string& text : texts_) pointers_.push_back(text.data());
    // The trailing null mirrors argv[argc] == nullptr; count() leaves it out.
    pointers_.push_back(nullptr);
  }
  int count() const { return static_cast<int>(texts_.size()); }
  char** values() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// What getopt_long found wrong, in words; the offending long option is the
// argument it has just passed.
std::string option_fault(int result, char** values) {
  // optind has already moved past the offending argument, so optind - 1 names it; the guard keeps
  // an index of 0 or a null entry from being read.
  const std::string text = optind > 0 && values[optind - 1] != nullptr ? values[optind - 1] : "";
  const bool long_option = text.rfind("--", 0) == 0;
  const std::string name = text.substr(0, text.find('='));
  // Only name, the text before any '=', is quoted here, e.g. "'--top'" for a bare "--top" with
  // nothing after it.
  if (result == ':') return translate_with("option %s requires an argument", {quoted(name)});
  // getopt_long sets optopt to 0 for a long option it does not know, so the whole argument, value
  // included, is quoted.
  if (optopt == 0) return translate_with("unrecognized option %s", {quoted(text)});
  // A known long option that takes no argument but was given "=value", such as "--help=x", returns
  // '?' with optopt set to its own code.
  if (long_option && text.find('=') != std::string::npos) {
    return translate_with("option %s doesn't allow an argument", {quoted(name)});
  }
  // The remaining case is an unknown short option; optopt holds its letter, so "-x" gives "invalid
  // option -- 'x'".
  return translate_with("invalid option -- %s", {quoted(std::string(1, static_cast<char>(optopt)))});
}

std::string extra_operands(char** values, int from, int to) {
  // Singular for exactly one operand; "foo bar" gives "extra operands 'foo' 'bar'".
  std::string what = to - from == 1 ? translate("extra operand") : translate("extra operands");
  for (int i = from; i < to; ++i) what += " " + quoted(values[i]);
  return what;
}

// Numbering starts at 1000 so no code can match 'h', '?' or ':', which getopt_long also returns.
// The valued options must stay contiguous from format_code to systematic_uncertainty_code, because
// given[] and the static_assert index by found - format_code; section_code and verticals_code come
// after them and are never indexed.
enum option_code : int {
  format_code = 1000, plot_code, report_code, title_code, site_code, date_code, top_code, bottom_code, exponent_code,
  vertical_rule_code, surface_coefficient_code, edge_coefficient_code, method_code, systematic_uncertainty_code,
  section_code, verticals_code
};

// The options of compute that take a value, by code.
struct named_option {
  option_code code;
  const char* name;
};
constexpr named_option valued_options[] = {{format_code, "--format"}, {plot_code, "--plot"},   {report_code, "--report"},
                                           {title_code, "--title"},   {site_code, "--site"},     {date_code, "--date"},
                                           {top_code, "--top"},       {bottom_code, "--bottom"}, {exponent_code, "--exponent"},
                                           {vertical_rule_code, "--vertical-rule"},
                                           {surface_coefficient_code, "--surface-coefficient"},
                                           {edge_coefficient_code, "--edge-coefficient"},
                                           {method_code, "--method"},
                                           {systematic_uncertainty_code, "--systematic-uncertainty"}};
// This checks only the count: one entry per valued code. It does not check the order or that no
// code repeats.
static_assert(std::size(valued_options) == systematic_uncertainty_code - format_code + 1);

// Linear search over 14 entries; null for section_code, verticals_code, '?' and ':', which sends
// the caller to option_fault.
const named_option* find_option(int code) {
  for (const named_option& known : valued_options) {
    if (known.code == code) return &known;
  }
  return nullptr;
}

}  // namespace

// The text is fixed at build time in app/version.h.
const char* version_text() { return VP_VERSION_TEXT; }

// A null display_name prints as empty quotes, cannot open the X display "". This message is not
// passed through translate.
std::string no_display_message(const char* display_name) {
  return std::string(program_name) + ": cannot open the X display \"" + (display_name ? display_name : "") +
         "\"; use --terminal to run in this terminal\n";
}

command_line parse_command_line(int argc, const char* const* argv) {
  command_line result;
  // getopt_long permutes pointers in this copy, so the caller's argv keeps its order for the
  // interactive modes that receive it later.
  argument_list arguments(argc, argv);
  char** values = arguments.values();

  // The program's own options, up to the first operand (the mode).
  static constexpr option program_options[] = {{"help", no_argument, nullptr, 'h'},
                                               {"version", no_argument, nullptr, 'V'},
                                               {"terminal", no_argument, nullptr, 't'},
                                               {nullptr, 0, nullptr, 0}};
  bool terminal = false;
  // Keeps getopt_long from printing its own messages, so that every fault comes out once, worded
  // by option_fault.
  opterr = 0;
  optind = 0;  // a full restart of getopt's scan
  for (;;) {
    // The leading '+' stops at the first operand, so "compute" and everything after it are left
    // for the second scan; ':' makes a missing argument return ':' instead of '?'.
    const int found = getopt_long(arguments.count(), values, "+:hVt", program_options, nullptr);
    if (found == -1) break;
    switch (found) {
      case 'h': {
        command_line help = finished(exit_status::success);
        help.output = program_help();
        return help;
      }
      case 'V': {
        command_line version = finished(exit_status::success);
        version.output = std::string(version_text()) + "\n";
        return version;
      }
      // Does not return, because a mode or a later --help may still follow; giving -t more than
      // once is harmless.
      case 't': terminal = true; break;
      default: return wrong_command(option_fault(found, values));
    }
  }
  // Because the '+' scan never permutes, optind is the index of the first operand, or argc when
  // there is none.
  const int mode_index = optind;
  if (mode_index >= arguments.count()) {
    result.mode = terminal ? run_mode::terminal : run_mode::window;
    return result;
  }
  // Every argument from the first operand on is listed, so "velocity_profile foo bar" reports
  // both.
  if (std::string(values[mode_index]) != "compute") return wrong_command(extra_operands(values, mode_index, arguments.count()));
  // Only "-t compute" is caught here; "compute -t" fails in the second scan as an invalid option.
  if (terminal) return wrong_command(translate("option '--terminal' does not go with compute"));

  // compute's options and files; getopt_long moves the files after the options.
  static constexpr option compute_options_table[] = {{"help", no_argument, nullptr, 'h'},
                                                     {"format", required_argument, nullptr, format_code},
                                                     {"plot", required_argument, nullptr, plot_code},
                                                     {"report", required_argument, nullptr, report_code},
                                                     {"title", required_argument, nullptr, title_code},
                                                     {"site", required_argument, nullptr, site_code},
                                                     {"date", required_argument, nullptr, date_code},
                                                     {"top", required_argument, nullptr, top_code},
                                                     {"bottom", required_argument, nullptr, bottom_code},
                                                     {"exponent", required_argument, nullptr, exponent_code},
                                                     {"vertical-rule", required_argument, nullptr, vertical_rule_code},
                                                     {"surface-coefficient", required_argument, nullptr,
                                                      surface_coefficient_code},
                                                     {"edge-coefficient", required_argument, nullptr, edge_coefficient_code},
                                                     {"method", required_argument, nullptr, method_code},
                                                     {"systematic-uncertainty", required_argument, nullptr,
                                                      systematic_uncertainty_code},
                                                     {"section", no_argument, nullptr, section_code},
                                                     {"verticals", no_argument, nullptr, verticals_code},
                                                     {nullptr, 0, nullptr, 0}};
  const int compute_count = arguments.count() - mode_index;
  // The slice starts at "compute" itself, which getopt_long treats as argv[0] and skips, so
  // compute's options begin at index 1.
  char** compute_values = values + mode_index;
  // Fourteen flags, one per valued option; --section and --verticals are not tracked, so repeating
  // them is allowed.
  bool given[systematic_uncertainty_code - format_code + 1] = {};  // each option with a value at most once
  // The first scan left getopt's internal state mid-array, so it is reinitialised before the slice
  // is scanned.
  optind = 0;
  for (;;) {
    // Without '+', GNU getopt_long moves the files behind the options, so "compute a.csv
    // --format=csv" works, and after the loop optind points at the first file.
    const int found = getopt_long(compute_count, compute_values, ":h", compute_options_table, nullptr);
    if (found == -1) break;
    if (found == 'h') {
      command_line help = finished(exit_status::success);
      help.output = compute_help();
      return help;
    }
    if (found == section_code || found == verticals_code) {
      (found == section_code ? result.compute.section : result.compute.verticals) = true;
      continue;
    }
    const named_option* option = find_option(found);
    if (option == nullptr) return wrong_command(option_fault(found, compute_values));
    // optarg is null only for options without arguments, which were handled above, so the guard
    // just avoids building a std::string from null.
    const std::string value = optarg != nullptr ? optarg : "";
    // An empty value never takes the next argument's place: that argument
    // may be an input, which the output would replace.
    if (value.empty()) return wrong_command(translate_with("option %s requires a non-empty argument", {quoted(option->name)}));
    // A repeat is refused even with the same value, e.g. "--top=power --top=power".
    if (given[found - format_code]) {
      return wrong_command(translate_with("option %s is given more than once", {quoted(option->name)}));
    }
    given[found - format_code] = true;
    // Builds e.g. "invalid argument 'up' for '--top' (power, constant or none)"; the list of
    // choices is translated separately.
    auto invalid = [&](const char* expected) {
      return wrong_command(
          translate_with("invalid argument %s for %s (%s)", {quoted(value), quoted(option->name), translate(expected)}));
    };
    hydrometry::extension_rules& rules = result.compute.extension;
    switch (found) {
      case format_code: {
        const output_format* chosen = find_rule(formats, value);
        if (chosen == nullptr) return invalid(translatable("text, csv or json"));
        result.compute.format = *chosen;
        break;
      }
      case plot_code: result.compute.plot_directory = value; break;
      case report_code: result.compute.report_path = value; break;
      case title_code: result.compute.title = value; break;
      case site_code: result.compute.site = value; break;
      case date_code: result.compute.date = value; break;
      case top_code: {
        const hydrometry::top_rule* chosen = find_rule(top_rules, value);
        if (chosen == nullptr) return invalid(translatable("power, constant or none"));
        rules.top = *chosen;
        break;
      }
      case bottom_code: {
        const hydrometry::bottom_rule* chosen = find_rule(bottom_rules, value);
        if (chosen == nullptr) return invalid(translatable("power or none"));
        rules.bottom = *chosen;
        break;
      }
      case vertical_rule_code: {
        const hydrometry::vertical_rule_choice* chosen = find_rule(vertical_rule_choices, value);
        if (chosen == nullptr) return invalid(translatable("auto, standard or profile"));
        result.compute.section_rules.choice = *chosen;
        break;
      }
      case method_code: {
        const hydrometry::section_method* chosen = find_rule(section_methods, value);
        if (chosen == nullptr) return invalid(translatable("mid-section or mean-section"));
        result.compute.section_rules.method = *chosen;
        break;
      }
      case systematic_uncertainty_code: {
        const std::optional<double> chosen = read_percent(value);
        if (!chosen) return invalid(translatable("a percentage from 0 to 100"));
        // Stored as a fraction: "2.5" becomes 0.025.
        result.compute.section_rules.systematic_uncertainty = *chosen / 100;
        break;
      }
      // Only --exponent, --surface-coefficient and --edge-coefficient reach this branch, and they
      // share one parser; the ternary picks the field, with edge_coefficient last by elimination.
      default: {
        const std::optional<double> chosen = read_exponent(value);
        if (!chosen) return invalid(translatable("a number above 0 and at most 1, or a fraction such as 1/7"));
        hydrometry::section_rules& section_rules = result.compute.section_rules;
        (found == exponent_code              ? rules.exponent
         : found == surface_coefficient_code ? section_rules.surface_coefficient
                                             : section_rules.edge_coefficient) = *chosen;
        break;
      }
    }
  }
  // These checks run after the loop, so option order does not matter: "--verticals --section" is
  // accepted.
  if (result.compute.verticals && !result.compute.section) return wrong_command(translate("option '--verticals' goes with --section"));
  for (const int code : {vertical_rule_code, surface_coefficient_code, edge_coefficient_code, method_code,
                         systematic_uncertainty_code}) {
    // Only options actually given are refused without --section; their defaults never trigger this
    // check.
    if (given[code - format_code] && !result.compute.section) {
      return wrong_command(translate_with("option %s goes with --section", {quoted(find_option(code)->name)}));
    }
  }
  // The files are kept in command-line order; the list stays empty when none are given.
  for (int i = optind; i < compute_count; ++i) result.compute.files.emplace_back(compute_values[i]);
  // The mode is set only here, so every early return leaves the result in finished mode.
  result.mode = run_mode::compute;
  return result;
}

}  // namespace rt
