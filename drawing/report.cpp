// The PDF report: A4 landscape pages through Cairo's PDF surface.
//
// Sections: the columns | the entries file | drawing texts | the summary
//           pages | PDF documents | the profile pages | finish | the
//           section report
#include "drawing/drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>

#include <cairo-pdf.h>

#include "drawing/canvas.h"
#include "drawing/cairo_loader/cairo_loader.h"
#include "files/files.h"
#include "messages/messages.h"

namespace rt::batch {

namespace {

constexpr double page_width = 842;  // A4 landscape, in points
constexpr double page_height = 595;
constexpr double page_margin = 36;
constexpr double footer_baseline = page_height - 18;
constexpr double table_font_size = 8;
constexpr double row_height = 11;
constexpr double column_gap = 6;
constexpr size_t longest_shown_id = 28;
constexpr size_t most_warnings = 64;

// ==== The columns =======================================================================
// The report's table: the output table's figures rounded for reading,
// each header with its unit; (-) where a figure has none.

struct report_column {
  const char* name;
  const char* unit;  // empty for the profile's name and the count
};

constexpr report_column report_columns[] = {
    {translatable("profile"), ""},  {"N", ""},      {"H", "m"},       {"B", "m"},        {"Z", "-"},
    {"T", "m"},       {"A", "m²"},    {"VM", "m/s"},    {"ALFA", "-"},     {"BETA", "-"},
    {"Q", "m³/s"},    {"m", "-"},     {"ALFA_m", "-"},  {"BETA_m", "-"},   {"VM_x", "m/s"},
    {"Q_x", "m³/s"},  {"ALFA_x", "-"}, {"BETA_x", "-"},  {translatable("coverage"), "-"},
};
constexpr size_t column_count = std::size(report_columns);

std::string header_text(const report_column& column) {
  const std::string name = translate(column.name);
  return *column.unit == '\0' ? name : name + " (" + column.unit + ")";
}

std::string optional_rounded(const std::optional<float>& value) { return value ? rounded_text(*value) : ""; }

// A row's texts in the order of report_columns.
std::array<std::string, column_count> report_cells(const profile_row& row) {
  const profile_result& n = row.numbers;
  return {row.id,
          std::to_string(row.points),
          rounded_text(row.depth),
          rounded_text(row.bottom_width),
          rounded_text(row.slope),
          rounded_text(n.T),
          rounded_text(n.A),
          rounded_text(n.VM),
          rounded_text(n.ALFA),
          rounded_text(n.BETA),
          rounded_text(row.discharge),
          optional_rounded(row.exponent),
          optional_rounded(row.alfa_power_law),
          optional_rounded(row.beta_power_law),
          row.extended ? rounded_text(row.extended->mean_velocity) : "",
          row.extended ? rounded_text(row.extended->discharge) : "",
          row.extended ? rounded_text(row.extended->alfa) : "",
          row.extended ? rounded_text(row.extended->beta) : "",
          rounded_text(row.coverage)};
}

// ==== The entries file =================================================================
// One entry per profile: its cells, its warnings, its plot data. Every
// count and length read back is checked against what could have been
// written, so a damaged file is an error, never a huge allocation.

struct report_entry {
  std::array<std::string, column_count> cells;
  std::vector<std::string> warnings;
  plot_data plot;
};

bool write_text(std::FILE* file, const std::string& text) {
  const uint64_t length = text.size();
  return std::fwrite(&length, sizeof length, 1, file) == 1 && std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool read_text(std::FILE* file, std::string& text) {
  uint64_t length = 0;
  if (std::fread(&length, sizeof length, 1, file) != 1 || length > longest_input_line) return false;
  text.resize(static_cast<size_t>(length));
  return std::fread(text.data(), 1, text.size(), file) == text.size();
}

bool write_entry(std::FILE* file, const profile_row& row, const plot_data& plot) {
  for (const std::string& cell : report_cells(row)) {
    if (!write_text(file, cell)) return false;
  }
  uint64_t warnings = 0;
  for (int i = 0; i < static_cast<int>(warning::count); ++i) warnings += row.has(static_cast<warning>(i)) ? 1 : 0;
  if (std::fwrite(&warnings, sizeof warnings, 1, file) != 1) return false;
  for (int i = 0; i < static_cast<int>(warning::count); ++i) {
    if (row.has(static_cast<warning>(i)) && !write_text(file, shown_warning_text(row, static_cast<warning>(i)))) return false;
  }
  return write_plot_data(file, plot);
}

bool read_entry(std::FILE* file, report_entry& entry) {
  for (std::string& cell : entry.cells) {
    if (!read_text(file, cell)) return false;
  }
  uint64_t warnings = 0;
  if (std::fread(&warnings, sizeof warnings, 1, file) != 1 || warnings > most_warnings) return false;
  entry.warnings.resize(static_cast<size_t>(warnings));
  for (std::string& text : entry.warnings) {
    if (!read_text(file, text)) return false;
  }
  return read_plot_data(file, entry.plot);
}

// ==== Drawing texts ======================================================================

constexpr colour ink{0, 0, 0}, grey{0.35, 0.35, 0.35}, warning_ink{0.7, 0.1, 0.1};

std::string shortened(const std::string& text, size_t longest) {
  if (text.size() <= longest) return text;
  size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// The foot of every page: the title and "page k of n".
void draw_footer(text_batch& texts, const std::string& title, uint64_t page, uint64_t pages) {
  texts.add(shortened(title, 100), page_margin, footer_baseline, 8, grey);
  texts.add(translate_with("page %s of %s", {std::to_string(page), std::to_string(pages)}), page_width - page_margin,
            footer_baseline, 8, grey, 1);
}

// ==== The summary pages ===============================================================
// The table without the warnings; a row's warnings follow on a line of
// their own below it. The font shrinks when the widest texts do not fit
// across the page. The first page opens with the title, the site, the
// date and the notes.

constexpr double title_size = 16;
constexpr double heading_line = 13;

double table_top(const report_heading& heading, bool first_page) {
  if (!first_page) return page_margin + 30;
  double y = page_margin + title_size + 8;
  y += heading_line * static_cast<double>((heading.site.empty() ? 0 : 1) + (heading.date.empty() ? 0 : 1) +
                                          heading.notes.size());
  return y + 14;
}

// Where the rows of the summary go: a new page when the next row does not fit.
class summary_pager {
 public:
  explicit summary_pager(const report_heading& heading) : heading_(heading) {}

  // Takes a row of the given height; true when it starts a new page.
  bool place(double height) {
    const bool new_page = pages_ == 0 || y_ + height > footer_baseline - 16;
    if (new_page) {
      ++pages_;
      y_ = table_top(heading_, pages_ == 1) + row_height + 2;
    }
    y_ += height;
    return new_page;
  }
  uint64_t pages() const { return std::max<uint64_t>(pages_, 1); }
  // The baseline of the row just placed.
  double baseline(double height) const { return y_ - height; }

 private:
  const report_heading& heading_;
  uint64_t pages_ = 0;
  double y_ = 0;
};

double entry_height(const report_entry& entry) { return row_height * (entry.warnings.empty() ? 1 : 2); }

void draw_heading(text_batch& texts, const report_heading& heading, bool first_page) {
  if (!first_page) {
    texts.add(translate("Summary (continued)"), page_margin, page_margin + 12, 12, ink, 0, true);
    return;
  }
  double y = page_margin + title_size;
  texts.add(shortened(heading.title, 120), page_margin, y, title_size, ink, 0, true);
  y += 8;
  auto line = [&](const std::string& text) {
    y += heading_line;
    texts.add(shortened(text, 160), page_margin, y, 10, ink);
  };
  if (!heading.site.empty()) line(translate_with("Site: %s", {heading.site}));
  if (!heading.date.empty()) line(translate_with("Date: %s", {heading.date}));
  for (const std::string& note : heading.notes) line(note);
}

struct summary_table {
  std::vector<double> widths;  // at the table's font size
  double scale = 1;
  bool first_is_name = true;  // the first column to the left, as names are
};

// A line of the table: a name to the left of its column, numbers to the right.
void draw_table_line(text_batch& texts, const summary_table& table, std::span<const std::string> cells, double y,
                     bool bold = false) {
  double x = page_margin;
  for (size_t i = 0; i < cells.size() && i < table.widths.size(); ++i) {
    const double width = table.widths[i] * table.scale;
    const bool left = i == 0 && table.first_is_name;
    texts.add(cells[i], left ? x : x + width, y, table_font_size * table.scale, ink, left ? 0 : 1, bold);
    x += width + column_gap * table.scale;
  }
}

// The header's texts in bold, underlined across the page.
void draw_table_header(cairo_t* context, text_batch& texts, const summary_table& table,
                       std::span<const std::string> header, double y) {
  draw_table_line(texts, table, header, y, true);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_move_to(context, page_margin, y + 3);
  cairo_line_to(context, page_width - page_margin, y + 3);
  cairo_set_line_width(context, 0.5);
  cairo_stroke(context);
}

// The columns' widths that fit the header and the rows, and the scale
// that brings them within the page.
void fit_columns(text_batch& texts, summary_table& table, std::span<const std::string> cells, bool bold = false) {
  table.widths.resize(std::max(table.widths.size(), cells.size()));
  for (size_t i = 0; i < cells.size(); ++i) {
    table.widths[i] = std::max(table.widths[i], texts.width(cells[i], table_font_size, bold));
  }
  double total = 0;
  for (double width : table.widths) total += width + column_gap;
  const double usable = page_width - 2 * page_margin;
  table.scale = total > usable ? usable / total : 1.0;
}

std::vector<std::string> header_texts(std::span<const report_column> columns) {
  std::vector<std::string> texts;
  for (const report_column& column : columns) texts.push_back(header_text(column));
  return texts;
}

// The top of a summary page: the heading (the title's lines on the first
// page), the foot, and the table's header.
void draw_summary_top(cairo_t* context, text_batch& texts, const report_heading& heading, const summary_table& table,
                      std::span<const std::string> header, uint64_t page, uint64_t pages) {
  draw_heading(texts, heading, page == 1);
  draw_footer(texts, heading.title, page, pages);
  draw_table_header(context, texts, table, header, table_top(heading, page == 1));
}

// ==== PDF documents ======================================================================

// Cairo's write callback; closure is the staged_file.
cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<staged_file*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// A4 landscape pages written through the staged file, the title in the
// document's metadata.
cairo_surface_t* open_pdf(staged_file& file, const std::string& title) {
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write_to_stream, &file, page_width, page_height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, drawable_text(title).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "velocity_profile");
  return surface;
}

void show_pdf_page(cairo_t* context, text_batch& texts) {
  texts.show();
  cairo_show_page(context);
}

// Finishes the document; how its writing went.
cairo_status_t close_pdf(cairo_surface_t* surface) {
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status;
}

// ==== The profile pages ==================================================================

void draw_profile_page(cairo_t* context, text_batch& texts, const report_entry& entry) {
  constexpr double plot_box_width = 560, plot_box_height = 480;
  cairo_save(context);
  cairo_translate(context, page_margin, page_margin + 20);
  draw_plot(context, plot_box_width, plot_box_height, entry.plot, plot_text::shown);
  cairo_restore(context);

  texts.add(translate_with("Profile %s", {shortened(entry.cells[0], longest_shown_id)}), page_margin, page_margin + 6, 14, ink, 0, true);
  const double x = page_margin + plot_box_width + 24;
  double y = page_margin + 64;
  for (size_t i = 1; i < column_count; ++i) {
    texts.add(translate(report_columns[i].name), x, y, 10, ink);
    texts.add(entry.cells[i].empty() ? "-" : entry.cells[i], x + 120, y, 10, ink, 1);
    const std::string unit = report_columns[i].unit;
    if (!unit.empty() && unit != "-") texts.add(unit, x + 126, y, 10, ink);
    y += 15;
  }
  y += 10;
  for (const std::string& text : entry.warnings) {
    texts.add(shortened(text, 48), x, y, 9, warning_ink);
    y += 13;
  }
}

}  // namespace

// ==== Finish ===============================================================================

report_writer::~report_writer() { abandon(); }

bool report_writer::open(const std::string& path, const report_heading& heading, std::string& error) {
  if (!drawing_ready(error) || !file_.open(path, error)) return false;
  entries_ = std::tmpfile();
  if (entries_ == nullptr) {
    error = translate("no temporary file for the profiles");
    file_.abandon();
    return false;
  }
  heading_ = heading;
  return true;
}

void report_writer::add(const plot_data& plot, const profile_row& row) {
  if (entries_ == nullptr || entries_failed_) return;
  if (!write_entry(entries_, row, plot)) {
    entries_failed_ = true;
    return;
  }
  ++count_;
}

bool report_writer::finish(std::string& error) {
  if (entries_ == nullptr) {
    error = translate("not open");
    return false;
  }
  if (entries_failed_ || std::fflush(entries_) != 0) {
    error = translate("the temporary file of the profiles cannot be written");
    abandon();
    return false;
  }
  cairo_surface_t* surface = open_pdf(file_, heading_.title);
  cairo_t* context = cairo_create(surface);
  bool entries_read = true;
  bool interrupted = false;  // a close signal stops the drawing at the next entry
  {  // the texts are shown before the context goes
    text_batch texts(context);

    // Three passes over the entries: the columns' widths and the number of
    // summary pages, the summary, the profile pages.
    report_entry entry;
    auto each_entry = [&](auto&& use) {
      std::rewind(entries_);
      for (uint64_t i = 0; i < count_ && entries_read && !interrupted; ++i) {
        if (close_signal_received()) {
          interrupted = true;
          break;
        }
        entries_read = read_entry(entries_, entry);
        if (entries_read) use(i);
      }
    };

    summary_table table;
    const std::vector<std::string> header = header_texts(report_columns);
    fit_columns(texts, table, header, true);
    summary_pager counter(heading_);
    each_entry([&](uint64_t) {
      entry.cells[0] = shortened(entry.cells[0], longest_shown_id);
      fit_columns(texts, table, entry.cells);
      counter.place(entry_height(entry));
    });
    const uint64_t summary_pages = counter.pages();
    const uint64_t pages = summary_pages + count_;

    summary_pager pager(heading_);
    uint64_t page = 0;
    auto show_page = [&] { show_pdf_page(context, texts); };
    auto start_summary_page = [&] {
      if (page > 0) show_page();
      ++page;
      draw_summary_top(context, texts, heading_, table, header, page, pages);
    };
    if (count_ == 0) {
      start_summary_page();
      texts.add(translate("No profile was computed."), page_margin, table_top(heading_, true) + 2 * row_height, 10, ink);
    }
    each_entry([&](uint64_t) {
      const double height = entry_height(entry);
      if (pager.place(height)) start_summary_page();
      const double y = pager.baseline(height);
      entry.cells[0] = shortened(entry.cells[0], longest_shown_id);
      draw_table_line(texts, table, entry.cells, y);
      if (!entry.warnings.empty()) {
        std::string warnings;
        for (const std::string& text : entry.warnings) warnings += (warnings.empty() ? "" : "; ") + text;
        texts.add(translate_with("warnings: %s", {warnings}), page_margin + 12, y + row_height, table_font_size * table.scale, warning_ink);
      }
    });
    show_page();

    each_entry([&](uint64_t i) {
      draw_profile_page(context, texts, entry);
      draw_footer(texts, heading_.title, summary_pages + i + 1, pages);
      show_page();
    });
  }
  cairo_destroy(context);
  const cairo_status_t status = close_pdf(surface);
  if (interrupted) {
    error = translate("interrupted");
    abandon();
    return false;
  }
  if (entries_read && status == CAIRO_STATUS_WRITE_ERROR) {
    file_.commit(error);  // fails, and says why the file could not be written
    abandon();
    return false;
  }
  if (!entries_read || status != CAIRO_STATUS_SUCCESS) {
    error = entries_read ? cairo_status_to_string(status) : translate("the temporary file of the profiles cannot be read");
    abandon();
    return false;
  }
  std::fclose(entries_);
  entries_ = nullptr;
  count_ = 0;
  return file_.commit(error);
}

void report_writer::abandon() {
  if (entries_ != nullptr) {
    std::fclose(entries_);
    entries_ = nullptr;
  }
  file_.abandon();
  count_ = 0;
  entries_failed_ = false;
}

// ==== The section report ===================================================================
// Sections are few and small: held in memory, drawn in one pass. A summary
// of the sections, then for each section a page with its plot, its
// figures and the table of its verticals, continued on further pages when
// the verticals do not fit.

namespace {

constexpr report_column section_report_columns[] = {
    {translatable("section"), ""}, {translatable("verticals"), ""}, {translatable("width"), "m"}, {"A", "m²"},
    {"Q", "m³/s"},   {"V", "m/s"},      {"ALFA", "-"},  {"BETA", "-"},
};
constexpr report_column vertical_report_columns[] = {
    {translatable("station"), "m"}, {"H", "m"}, {"b", "m"}, {"q", "m²/s"}, {"v", "m/s"}, {translatable("share"), "-"},
};

constexpr double section_plot_width = page_width - 2 * page_margin;
constexpr double section_plot_height = 330;
constexpr double section_plot_top = page_margin + 14;
constexpr double section_table_top = section_plot_top + section_plot_height + 16;
constexpr double continued_table_top = page_margin + 30;
constexpr double last_row_baseline = footer_baseline - 16;
constexpr double section_figures_left = page_margin + 430;

// How many verticals' rows fit below a table's header at top.
size_t rows_below(double top) { return static_cast<size_t>((last_row_baseline - top - row_height - 2) / row_height) + 1; }

uint64_t pages_of_section(const computed_section& section) {
  const size_t first = rows_below(section_table_top), next = rows_below(continued_table_top);
  const size_t rows = section.shares.size();
  return 1 + (rows > first ? (rows - first + next - 1) / next : 0);
}

// A figure rounded for reading; empty where there is none.
std::string figure_text(double value) { return std::isnan(value) ? "" : rounded_text(value); }

std::vector<std::string> section_cells(const computed_section& section) {
  const hydrometry::section_figures& f = section.figures;
  return {shortened(section.section.id, longest_shown_id), std::to_string(f.verticals), figure_text(f.width),
          figure_text(f.area), figure_text(f.discharge), figure_text(f.velocity), figure_text(f.alfa),
          figure_text(f.beta)};
}

std::vector<std::string> vertical_cells(const hydrometry::vertical_share& vertical) {
  std::vector<std::string> cells = {figure_text(vertical.station),        figure_text(vertical.depth),
                                    figure_text(vertical.width),          figure_text(vertical.unit_discharge),
                                    figure_text(vertical.mean_velocity),  figure_text(vertical.share)};
  for (std::string& cell : cells) {
    if (cell.empty()) cell = "-";
  }
  return cells;
}

// The section's figures beside its table, as the profile pages give a profile's.
void draw_section_figures(text_batch& texts, const computed_section& section) {
  const std::vector<std::string> cells = section_cells(section);
  double y = section_table_top;
  for (size_t i = 1; i < std::size(section_report_columns); ++i) {
    texts.add(translate(section_report_columns[i].name), section_figures_left, y, 10, ink);
    texts.add(cells[i].empty() ? "-" : cells[i], section_figures_left + 120, y, 10, ink, 1);
    const std::string unit = section_report_columns[i].unit;
    if (!unit.empty() && unit != "-") texts.add(unit, section_figures_left + 126, y, 10, ink);
    y += 15;
  }
  y += 6;
  for (const char* note : {translatable("b: the width each vertical stands for (mid-section method)"),
                           translatable("q: its discharge per metre of width; v = q / H: its mean velocity"),
                           translatable("share: b q / Q")}) {
    texts.add(translate(note), section_figures_left, y, 8.5, grey);
    y += 12;
  }
}

// A section's pages, from page onwards; false when a close signal stops
// the drawing.
bool draw_section_pages(cairo_t* context, text_batch& texts, const computed_section& section,
                        const hydrometry::extension_rules& rules, const report_heading& heading, uint64_t page,
                        uint64_t pages) {
  const std::string name = shortened(section.section.id, longest_shown_id);
  texts.add(translate_with("Section %s", {name}), page_margin, page_margin + 6, 14, ink, 0, true);
  cairo_save(context);
  cairo_translate(context, page_margin, section_plot_top);
  const bool drawn = draw_section_plot(context, section_plot_width, section_plot_height, section, rules);
  cairo_restore(context);
  if (!drawn) return false;
  draw_section_figures(texts, section);

  const std::vector<std::string> header = header_texts(vertical_report_columns);
  std::vector<std::vector<std::string>> rows;
  summary_table table;
  table.first_is_name = false;
  fit_columns(texts, table, header, true);
  for (const hydrometry::vertical_share& vertical : section.shares) {
    rows.push_back(vertical_cells(vertical));
    fit_columns(texts, table, rows.back());
  }
  double top = section_table_top;
  size_t row = 0;
  for (;;) {
    draw_footer(texts, heading.title, page, pages);
    draw_table_line(texts, table, header, top, true);
    const size_t fit = rows_below(top);
    for (size_t i = 0; i < fit && row < rows.size(); ++i, ++row) {
      draw_table_line(texts, table, rows[row], top + row_height + 2 + row_height * static_cast<double>(i));
    }
    show_pdf_page(context, texts);
    if (row >= rows.size()) return true;
    if (close_signal_received()) return false;
    ++page;
    texts.add(translate_with("Section %s: verticals (continued)", {name}), page_margin, page_margin + 12, 12, ink, 0, true);
    top = continued_table_top;
  }
}

}  // namespace

bool write_section_report(const std::string& path, const report_heading& heading,
                          std::span<const computed_section> sections, const hydrometry::extension_rules& rules,
                          std::string& error) {
  staged_file file;
  if (!drawing_ready(error) || !file.open(path, error)) return false;
  cairo_surface_t* surface = open_pdf(file, heading.title);
  cairo_t* context = cairo_create(surface);
  bool interrupted = false;  // a close signal stops the drawing at the next section
  {  // the texts are shown before the context goes
    text_batch texts(context);
    const std::vector<std::string> header = header_texts(section_report_columns);
    summary_table table;
    fit_columns(texts, table, header, true);
    std::vector<std::vector<std::string>> rows;
    summary_pager counter(heading);
    uint64_t section_pages = 0;
    for (const computed_section& section : sections) {
      rows.push_back(section_cells(section));
      fit_columns(texts, table, rows.back());
      counter.place(row_height);
      section_pages += pages_of_section(section);
    }
    const uint64_t pages = counter.pages() + section_pages;

    summary_pager pager(heading);
    uint64_t page = 0;
    auto start_summary_page = [&] {
      if (page > 0) show_pdf_page(context, texts);
      ++page;
      draw_summary_top(context, texts, heading, table, header, page, pages);
    };
    if (rows.empty()) {
      start_summary_page();
      texts.add(translate("No section was computed."), page_margin, table_top(heading, true) + 2 * row_height, 10, ink);
    }
    for (const std::vector<std::string>& row : rows) {
      if (pager.place(row_height)) start_summary_page();
      draw_table_line(texts, table, row, pager.baseline(row_height));
    }
    show_pdf_page(context, texts);
    for (const computed_section& section : sections) {
      if (close_signal_received() || !draw_section_pages(context, texts, section, rules, heading, page + 1, pages)) {
        interrupted = true;
        break;
      }
      page += pages_of_section(section);
    }
  }
  cairo_destroy(context);
  const cairo_status_t status = close_pdf(surface);
  if (interrupted) {
    error = translate("interrupted");
    file.abandon();
    return false;
  }
  if (status == CAIRO_STATUS_WRITE_ERROR) {
    file.commit(error);  // fails, and says why the file could not be written
    file.abandon();
    return false;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    file.abandon();
    return false;
  }
  return file.commit(error);
}

}  // namespace rt::batch
