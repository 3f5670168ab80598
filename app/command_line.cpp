// The command line, read with CLI11. The help texts are written out here in
// the usual GNU shape rather than generated, so that each mode and option is
// one line and the batch command's help ends with its input format.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/version.h"

namespace rt {
namespace {

constexpr const char* program_name = "velocity_profile";

// The options of compute, shown by both helps.
constexpr const char* compute_option_lines =
    "      --format=FORMAT   text, csv or json; default text on a terminal, else csv\n"
    "      --plot=DIR        write one SVG plot per profile into DIR\n"
    "      --report=FILE     write a PDF report: the table, then a page per profile\n"
    "      --top=RULE        the profile above its highest point, for VM_x, Q_x,\n"
    "                          ALFA_x and BETA_x: power (default), constant or none\n"
    "      --bottom=RULE     the profile below its lowest point: power (default) or\n"
    "                          none\n"
    "      --exponent=P      the power law's exponent, 0 < P <= 1, a decimal or a\n"
    "                          fraction such as 1/7; default 1/6\n"
    "      --section         the files hold cross-sections: a row per point with its\n"
    "                          station; a row per section by the mid-section method\n"
    "      --verticals       with --section, each vertical's width, flow and share\n";

std::string program_help() {
  std::string text =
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
      "Options of compute:\n";
  text += compute_option_lines;
  text +=
      "\n"
      "Other options:\n"
      "  -h, --help            show this help and exit\n"
      "  -V, --version         show the version and exit\n"
      "\n"
      "'velocity_profile compute --help' explains the input format.\n"
      "Full documentation: man velocity_profile\n";
  return text;
}

std::string compute_help() {
  std::string text =
      "Usage: velocity_profile compute [OPTION]... [FILE]...\n"
      "Computes the velocity profiles measured in each FILE (standard input when\n"
      "there is none, or for -) and writes one row of results per profile.\n"
      "\n";
  text += compute_option_lines;
  text +=
      "  -h, --help            show this help and exit\n"
      "\n";
  text += compute_input_help();
  text +=
      "\n"
      "Exit status: 0 when every profile was computed, 1 when a profile was\n"
      "skipped or a file could not be read, 2 for a wrong command line.\n";
  return text;
}

// A named choice of an option; null when the name is not one of them.
template <typename Rule>
const Rule* find_rule(const std::map<std::string, Rule>& rules, const std::string& name) {
  auto found = rules.find(name);
  return found == rules.end() ? nullptr : &found->second;
}

const std::map<std::string, output_format> formats = {
    {"text", output_format::text}, {"csv", output_format::csv}, {"json", output_format::json}};
const std::map<std::string, hydrometry::top_rule> top_rules = {
    {"power", hydrometry::top_rule::power}, {"constant", hydrometry::top_rule::constant}, {"none", hydrometry::top_rule::none}};
const std::map<std::string, hydrometry::bottom_rule> bottom_rules = {{"power", hydrometry::bottom_rule::power},
                                                                     {"none", hydrometry::bottom_rule::none}};

// The exponent as a decimal or a fraction N/D; none when it is neither or
// falls outside (0, 1].
std::optional<double> read_exponent(const std::string& text) {
  const size_t slash = text.find('/');
  auto number = [](const std::string& part) -> std::optional<double> {
    if (part.empty() || part.find_first_not_of("0123456789.eE-") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    if (end != part.c_str() + part.size()) return std::nullopt;
    return value;
  };
  std::optional<double> value = number(text.substr(0, slash));
  if (value && slash != std::string::npos) {
    const std::optional<double> denominator = number(text.substr(slash + 1));
    value = denominator ? std::optional<double>(*value / *denominator) : std::nullopt;
  }
  if (!value || !hydrometry::valid_exponent(*value)) return std::nullopt;
  return value;
}

command_line finished(exit_status status) {
  command_line result;
  result.mode = run_mode::finished;
  result.status = status;
  return result;
}

command_line wrong_command(const std::string& what, const char* help_command) {
  command_line result = finished(exit_status::wrong_command);
  result.error = std::string(program_name) + ": " + what + "; see '" + help_command + "'\n";
  return result;
}

// CLI11's messages name the option; reworded where they read as a sentence
// of their own, and kept on one line.
std::string describe(const CLI::ParseError& error) {
  std::string what = error.what();
  for (char& c : what) {
    if (c == '\n') c = ' ';
  }
  while (!what.empty() && what.back() == ' ') what.pop_back();
  const std::string extras = "The following argument was not expected: ";
  const std::string several_extras = "The following arguments were not expected: ";
  if (what.rfind(extras, 0) == 0) return "unknown argument " + what.substr(extras.size());
  if (what.rfind(several_extras, 0) == 0) return "unknown arguments " + what.substr(several_extras.size());
  const std::string override = " was given a disallowed flag override";
  if (what.size() > override.size() && what.ends_with(override)) {
    return "--" + what.substr(0, what.size() - override.size()) + " takes no value";
  }
  return what;
}

}  // namespace

const char* version_text() { return VP_VERSION_TEXT; }

std::string no_display_message(const char* display_name) {
  return std::string(program_name) + ": cannot open the X display \"" + (display_name ? display_name : "") +
         "\"; use --terminal to run in this terminal\n";
}

command_line parse_command_line(int argc, const char* const* argv) {
  command_line result;
  bool terminal = false;

  CLI::App app{"", program_name};
  app.set_help_flag("-h,--help");
  app.set_version_flag("-V,--version", version_text());
  app.add_flag("-t,--terminal", terminal)->disable_flag_override();

  CLI::App* compute = app.add_subcommand("compute");
  compute->set_help_flag("-h,--help");
  std::string format;
  CLI::Option* format_option = compute->add_option("--format", format)->type_name("FORMAT");
  compute->add_option("--plot", result.compute.plot_directory)->type_name("DIR");
  compute->add_option("--report", result.compute.report_path)->type_name("FILE");
  std::string top, bottom, exponent;
  CLI::Option* top_option = compute->add_option("--top", top)->type_name("RULE");
  CLI::Option* bottom_option = compute->add_option("--bottom", bottom)->type_name("RULE");
  CLI::Option* exponent_option = compute->add_option("--exponent", exponent)->type_name("P");
  compute->add_flag("--section", result.compute.section)->disable_flag_override();
  compute->add_flag("--verticals", result.compute.verticals)->disable_flag_override();
  compute->add_option("files", result.compute.files)->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    command_line help = finished(exit_status::success);
    help.output = compute->parsed() ? compute_help() : program_help();
    return help;
  } catch (const CLI::CallForVersion&) {
    command_line version = finished(exit_status::success);
    version.output = std::string(version_text()) + "\n";
    return version;
  } catch (const CLI::ParseError& error) {
    bool in_compute = compute->parsed();
    return wrong_command(describe(error), in_compute ? "velocity_profile compute --help" : "velocity_profile --help");
  }

  if (compute->parsed()) {
    if (terminal) return wrong_command("--terminal does not go with compute", "velocity_profile --help");
    if (format_option->count() > 0) {
      const output_format* chosen = find_rule(formats, format);
      if (!chosen) {
        return wrong_command("--format: '" + format + "' is not text, csv or json", "velocity_profile compute --help");
      }
      result.compute.format = *chosen;
    }
    hydrometry::extension_rules& rules = result.compute.extension;
    if (top_option->count() > 0) {
      const hydrometry::top_rule* chosen = find_rule(top_rules, top);
      if (!chosen) {
        return wrong_command("--top: '" + top + "' is not power, constant or none", "velocity_profile compute --help");
      }
      rules.top = *chosen;
    }
    if (bottom_option->count() > 0) {
      const hydrometry::bottom_rule* chosen = find_rule(bottom_rules, bottom);
      if (!chosen) return wrong_command("--bottom: '" + bottom + "' is not power or none", "velocity_profile compute --help");
      rules.bottom = *chosen;
    }
    if (exponent_option->count() > 0) {
      const std::optional<double> chosen = read_exponent(exponent);
      if (!chosen) {
        return wrong_command("--exponent: '" + exponent + "' is not a number above 0 and at most 1",
                             "velocity_profile compute --help");
      }
      rules.exponent = *chosen;
    }
    if (result.compute.verticals && !result.compute.section) {
      return wrong_command("--verticals goes with --section", "velocity_profile compute --help");
    }
    if (result.compute.section && (!result.compute.plot_directory.empty() || !result.compute.report_path.empty())) {
      return wrong_command("--plot and --report do not go with --section", "velocity_profile compute --help");
    }
    result.mode = run_mode::compute;
  } else if (terminal) {
    result.mode = run_mode::terminal;
  }
  return result;
}

}  // namespace rt
