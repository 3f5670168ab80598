// velocity_profile._core: the batch command's numbers as Python values. The
// package around it (velocity_profile/__init__.py) turns its inputs into
// arrays of doubles or texts and its dictionaries into results and errors.
// The interpreter lock is released while the numbers are computed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <vector>

#include "compute/compute.h"

namespace py = pybind11;

namespace {

using doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using singles = py::array_t<float, py::array::c_style>;
using indexes = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;

std::span<const double> span_of(const doubles& array) {
  return {array.data(), static_cast<size_t>(array.size())};
}

std::span<const float> span_of(const singles& array) { return {array.data(), static_cast<size_t>(array.size())}; }

// The position of the first value that is not a finite single (NaN allowed
// where it marks an empty cell), or -1.
py::ssize_t first_unusable(std::span<const float> values, bool empty_allowed) {
  for (size_t i = 0; i < values.size(); ++i) {
    const float value = values[i];
    if (std::isinf(value) || (!empty_allowed && std::isnan(value))) return static_cast<py::ssize_t>(i);
  }
  return -1;
}

// Doubles rounded once each to the nearest single, with the position of the
// first that is out of a single's range (or not a number, unless empty cells
// are allowed), or -1.
py::tuple rounded_to_singles(const doubles& values, bool empty_allowed) {
  singles rounded(values.size());
  const std::span<float> out(rounded.mutable_data(), static_cast<size_t>(rounded.size()));
  rt::round_to_singles(span_of(values), out);
  return py::make_tuple(rounded, first_unusable(out, empty_allowed));
}

// A text of the command's as a Python str. Its texts are UTF-8 but for a
// file's name (a default profile name, a message naming the file), whose
// bytes may be anything: an id keeps them as os.fsdecode does, a message
// shows them escaped.
py::str id_text(const std::string& text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "surrogateescape");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::list message_texts(const std::vector<std::string>& messages) {
  py::list texts;
  for (const std::string& message : messages) {
    PyObject* decoded =
        PyUnicode_DecodeUTF8(message.data(), static_cast<py::ssize_t>(message.size()), "backslashreplace");
    if (decoded == nullptr) throw py::error_already_set();
    texts.append(py::reinterpret_steal<py::str>(decoded));
  }
  return texts;
}

py::object number_or_none(double value) {
  if (std::isnan(value)) return py::none();
  return py::float_(value);
}

// A profile's figures by column name, with its warnings as a tuple and the
// calculator's error (empty when none).
py::dict figures_dict(const rt::profile_figures& figures) {
  py::dict result;
  const std::vector<std::string>& names = rt::figure_columns();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == "profile") {
      result["profile"] = id_text(figures.id);
    } else if (name == "N") {
      result["N"] = figures.points;
    } else if (name == "warnings") {
      result["warnings"] = py::tuple(py::cast(figures.warnings));
    } else {
      result[py::str(name)] = number_or_none(rt::figure_value(figures, i));
    }
  }
  result["calculator_error"] = figures.calculator_error;
  result["has_figure"] = figures.has_figure;
  return result;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += "; ";
    out += text;
  }
  return out;
}

// The table as columns: numbers as arrays of doubles (NaN where the command
// prints nothing), N as integers, the profile names and the warnings (joined
// as the command joins them) as lists of texts; with the messages of its
// faults and whether one was found.
py::tuple table_columns(const rt::figures_table& table) {
  py::dict columns;
  const std::vector<std::string>& names = rt::figure_columns();
  const size_t rows = table.rows.size();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == "profile" || name == "warnings") {
      py::list texts(rows);
      for (size_t row = 0; row < rows; ++row) {
        const rt::profile_figures& figures = table.rows[row];
        texts[row] = name == "profile" ? id_text(figures.id) : py::str(joined(figures.warnings));
      }
      columns[py::str(name)] = texts;
    } else if (name == "N") {
      py::array_t<int64_t> counts(static_cast<py::ssize_t>(rows));
      int64_t* out = counts.mutable_data();
      for (size_t row = 0; row < rows; ++row) out[row] = static_cast<int64_t>(table.rows[row].points);
      columns["N"] = counts;
    } else {
      py::array_t<double> numbers(static_cast<py::ssize_t>(rows));
      double* out = numbers.mutable_data();
      for (size_t row = 0; row < rows; ++row) out[row] = rt::figure_value(table.rows[row], i);
      columns[py::str(name)] = numbers;
    }
  }
  return py::make_tuple(columns, message_texts(table.messages), table.failed);
}

// The rules of the extended profile from their names (checked by the package).
rt::hydrometry::extension_rules rules_of(const std::string& top, const std::string& bottom, double exponent) {
  rt::hydrometry::extension_rules rules;
  rules.top = top == "constant" ? rt::hydrometry::top_rule::constant
              : top == "none"   ? rt::hydrometry::top_rule::none
                                : rt::hydrometry::top_rule::power;
  rules.bottom = bottom == "none" ? rt::hydrometry::bottom_rule::none : rt::hydrometry::bottom_rule::power;
  rules.exponent = exponent;
  return rules;
}

// Raises the package's InputError (the package is loaded: it loads this module).
[[noreturn]] void raise_input_error(const std::string& message) {
  const py::object input_error = py::module_::import("velocity_profile").attr("InputError");
  PyErr_SetObject(input_error.ptr(), py::str(message).ptr());
  throw py::error_already_set();
}

// A channel the command refuses raises InputError with the command's reason.
py::dict compute(const singles& velocities, const singles& heights, float depth, float bottom_width, float slope,
                 const std::string& top, const std::string& bottom, double exponent) {
  const rt::hydrometry::extension_rules rules = rules_of(top, bottom, exponent);
  rt::profile_figures figures;
  {
    py::gil_scoped_release unlocked;
    figures = rt::compute_profile(span_of(velocities), span_of(heights), depth, bottom_width, slope, {}, rules);
  }
  if (!figures.fault.empty()) raise_input_error(figures.fault);
  return figures_dict(figures);
}

// Texts read as the command reads a decimal, widened to doubles; a text
// that is not a number raises ValueError naming its position.
py::array_t<double> read_decimals(const std::vector<std::string>& texts) {
  py::array_t<double> values(static_cast<py::ssize_t>(texts.size()));
  double* out = values.mutable_data();
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string why;
    const std::optional<float> value = rt::read_decimal(texts[i], &why);
    if (!value) throw py::value_error(std::to_string(i) + "\n" + why);
    out[i] = *value;
  }
  return values;
}

// A header name as the command reads it: (its column, or None for a name
// it does not know; whether a unit scales its numbers). A unit the column
// does not take raises ValueError with the command's reason.
py::tuple table_heading(const std::string& name) {
  rt::table_heading heading;
  std::string why;
  if (!rt::read_table_heading(name, heading, why)) throw py::value_error(why);
  py::object column = heading.column.empty() ? py::object(py::none()) : py::object(py::str(heading.column));
  return py::make_tuple(column, heading.scaled);
}

py::tuple table_file(const std::string& path, const std::string& top, const std::string& bottom, double exponent) {
  const rt::hydrometry::extension_rules rules = rules_of(top, bottom, exponent);
  rt::figures_table table;
  {
    py::gil_scoped_release unlocked;
    table = rt::compute_table_file(path, rules);
  }
  return table_columns(table);
}

py::tuple table_text(const std::string& text, const std::string& name, const std::string& top,
                     const std::string& bottom, double exponent) {
  const rt::hydrometry::extension_rules rules = rules_of(top, bottom, exponent);
  rt::figures_table table;
  {
    py::gil_scoped_release unlocked;
    table = rt::compute_table_text(text, name, rules);
  }
  return table_columns(table);
}

// Each section as a dictionary of its figures, with its verticals as
// columns; with the messages of the faults and whether one was found.
py::tuple sections_of(const rt::sections_table& table) {
  py::list sections;
  for (const rt::section_result& section : table.sections) {
    const rt::hydrometry::section_figures& f = section.figures;
    py::dict result;
    result["section"] = id_text(section.id);
    result["width"] = f.width;
    result["A"] = f.area;
    result["Q"] = f.discharge;
    result["V"] = f.velocity;
    result["ALFA"] = f.alfa;
    result["BETA"] = f.beta;
    result["verticals"] = f.verticals;
    std::vector<double> station, depth, width, discharge, velocity, share;
    std::vector<std::string> rule;
    for (const rt::hydrometry::vertical_share& v : section.verticals) {
      rule.emplace_back(rt::hydrometry::vertical_rule_name(v.rule));
      station.push_back(v.station);
      depth.push_back(v.depth);
      width.push_back(v.width);
      discharge.push_back(v.unit_discharge);
      velocity.push_back(v.mean_velocity);
      share.push_back(v.share);
    }
    py::dict columns;
    columns["station"] = py::array(py::cast(station));
    columns["H"] = py::array(py::cast(depth));
    columns["b"] = py::array(py::cast(width));
    columns["q"] = py::array(py::cast(discharge));
    columns["v"] = py::array(py::cast(velocity));
    columns["share"] = py::array(py::cast(share));
    columns["rule"] = py::cast(rule);
    result["vertical_columns"] = columns;
    sections.append(result);
  }
  return py::make_tuple(sections, message_texts(table.messages), table.failed);
}

py::tuple sections_file(const std::string& path, const std::string& top, const std::string& bottom, double exponent) {
  const rt::hydrometry::extension_rules rules = rules_of(top, bottom, exponent);
  rt::sections_table table;
  {
    py::gil_scoped_release unlocked;
    table = rt::compute_sections_file(path, rules);
  }
  return sections_of(table);
}

py::tuple sections_text(const std::string& text, const std::string& name, const std::string& top,
                        const std::string& bottom, double exponent) {
  const rt::hydrometry::extension_rules rules = rules_of(top, bottom, exponent);
  rt::sections_table table;
  {
    py::gil_scoped_release unlocked;
    table = rt::compute_sections_text(text, name, rules);
  }
  return sections_of(table);
}

py::tuple table_of_columns(const std::string& name, const py::object& profile, std::vector<std::string> profile_names,
                           const singles& depth, const singles& bottom_width, const singles& slope,
                           const singles& heights, const singles& velocities, const std::string& top,
                           const std::string& bottom, double exponent) {
  const rt::hydrometry::extension_rules rules = rules_of(top, bottom, exponent);
  indexes profile_indexes;
  if (!profile.is_none()) profile_indexes = indexes(profile);
  rt::point_columns columns;
  columns.name = name;
  if (!profile.is_none()) {
    columns.profile = {profile_indexes.data(), static_cast<size_t>(profile_indexes.size())};
  }
  columns.profile_names = std::move(profile_names);
  columns.depth = span_of(depth);
  columns.bottom_width = span_of(bottom_width);
  columns.slope = span_of(slope);
  columns.heights = span_of(heights);
  columns.velocities = span_of(velocities);
  rt::figures_table table;
  {
    py::gil_scoped_release unlocked;
    table = rt::compute_table_columns(columns, rules);
  }
  return table_columns(table);
}

// Runs of equal names in a column of texts, where None, NaN and "" cells
// name the profile "": (each row's run as an index, each run's name). None
// when the column holds anything but texts, None and floats (the package
// then reads it in general); the same answer as the package's own reading.
py::object profile_runs(const py::array& column) {
  if (column.ndim() != 1 || column.dtype().kind() != 'O' ||
      (column.flags() & py::array::c_style) == 0) {
    return py::none();
  }
  const auto* cells = static_cast<PyObject* const*>(column.data());
  const py::ssize_t rows = column.size();
  py::array_t<int64_t> codes(rows);
  int64_t* out = codes.mutable_data();
  py::list names;
  const py::str empty("");
  PyObject* previous = nullptr;
  int64_t run = -1;
  for (py::ssize_t i = 0; i < rows; ++i) {
    PyObject* name = cells[i];
    if (name == Py_None) {
      name = empty.ptr();
    } else if (PyUnicode_CheckExact(name)) {
      if (PyUnicode_GET_LENGTH(name) == 0) name = empty.ptr();
    } else if (PyFloat_CheckExact(name)) {
      if (std::isnan(PyFloat_AS_DOUBLE(name))) name = empty.ptr();
    } else {
      return py::none();
    }
    const bool texts = PyUnicode_CheckExact(name);
    bool same = previous == name;
    if (!same && previous != nullptr && texts == static_cast<bool>(PyUnicode_CheckExact(previous))) {
      same = texts ? PyUnicode_Compare(previous, name) == 0 : PyFloat_AS_DOUBLE(previous) == PyFloat_AS_DOUBLE(name);
    }
    if (!same) {
      ++run;
      names.append(texts ? py::reinterpret_borrow<py::object>(name) : py::reinterpret_steal<py::object>(PyObject_Str(name)));
    }
    out[i] = run;
    previous = name;
  }
  return py::make_tuple(codes, names);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The batch command's arithmetic; use the velocity_profile package around it.";
  module.def("compute", &compute, py::arg("velocities"), py::arg("heights"), py::arg("depth"),
             py::arg("bottom_width"), py::arg("slope"), py::arg("top"), py::arg("bottom"), py::arg("exponent"),
             "One profile's figures by column name, from arrays of singles; InputError for a channel the "
             "command refuses.");
  module.def("singles", &rounded_to_singles, py::arg("values"), py::arg("empty_allowed"),
             "Doubles rounded once each to the nearest single, and the position of the first that is out of a "
             "single's range (or not a number, unless empty cells are allowed), or -1.");
  module.def("read_decimals", &read_decimals, py::arg("texts"),
             "Decimal texts read as the command reads them, as exact doubles.");
  module.def("table_heading", &table_heading, py::arg("name"),
             "A header name as the command reads it: (column or None, scaled by a unit).");
  module.def("table_file", &table_file, py::arg("path"), py::arg("top"), py::arg("bottom"), py::arg("exponent"),
             "Every profile of a delimited text file.");
  module.def("table_text", &table_text, py::arg("text"), py::arg("name"), py::arg("top"), py::arg("bottom"),
             py::arg("exponent"), "Every profile of delimited text.");
  module.def("sections_file", &sections_file, py::arg("path"), py::arg("top"), py::arg("bottom"), py::arg("exponent"),
             "Every cross-section of a delimited text file, by the mid-section method.");
  module.def("sections_text", &sections_text, py::arg("text"), py::arg("name"), py::arg("top"), py::arg("bottom"),
             py::arg("exponent"), "Every cross-section of delimited text, by the mid-section method.");
  module.def("table_columns", &table_of_columns, py::arg("name"), py::arg("profile"), py::arg("profile_names"),
             py::arg("depth"), py::arg("bottom_width"), py::arg("slope"), py::arg("heights"), py::arg("velocities"),
             py::arg("top"), py::arg("bottom"), py::arg("exponent"),
             "Every profile of point rows given column by column; NaN marks an empty cell.");
  module.def("columns", &rt::figure_columns, "The table's columns in the command's order.");
  module.def("profile_runs", &profile_runs, py::arg("column"),
             "Runs of equal names in an object array of texts, None and floats: (row codes, names), or None.");
}
