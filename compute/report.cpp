// The PDF report: A4 landscape pages through Cairo's PDF surface.
//
// Sections: the columns | the entries file | drawing texts | the summary
//           pages | the profile pages | finish
#include "compute/report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>

#include <cairo-pdf.h>

#include "compute/canvas.h"
#include "platform/platform.h"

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
    {"profile", ""},  {"N", ""},      {"H", "m"},       {"B", "m"},        {"Z", "-"},
    {"T", "m"},       {"A", "m²"},    {"VM", "m/s"},    {"ALFA", "-"},     {"BETA", "-"},
    {"Q", "m³/s"},    {"m", "-"},     {"ALFA_m", "-"},  {"BETA_m", "-"},   {"VM_x", "m/s"},
    {"Q_x", "m³/s"},  {"ALFA_x", "-"}, {"BETA_x", "-"},  {"coverage", "-"},
};
constexpr size_t column_count = std::size(report_columns);

std::string header_text(const report_column& column) {
  return *column.unit == '\0' ? std::string(column.name) : std::string(column.name) + " (" + column.unit + ")";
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
    if (row.has(static_cast<warning>(i)) && !write_text(file, warning_text(row, static_cast<warning>(i)))) return false;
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
  texts.add("page " + std::to_string(page) + " of " + std::to_string(pages), page_width - page_margin,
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
    texts.add("Summary (continued)", page_margin, page_margin + 12, 12, ink, 0, true);
    return;
  }
  double y = page_margin + title_size;
  texts.add(shortened(heading.title, 120), page_margin, y, title_size, ink, 0, true);
  y += 8;
  auto line = [&](const std::string& text) {
    y += heading_line;
    texts.add(shortened(text, 160), page_margin, y, 10, ink);
  };
  if (!heading.site.empty()) line("Site: " + heading.site);
  if (!heading.date.empty()) line("Date: " + heading.date);
  for (const std::string& note : heading.notes) line(note);
}

struct summary_table {
  std::array<double, column_count> widths{};  // at the table's font size
  double scale = 1;
};

// A line of the table: the profile's name to the left of its column, numbers to the right.
void draw_table_line(text_batch& texts, const summary_table& table, const std::array<std::string, column_count>& cells,
                     double y, bool bold = false) {
  double x = page_margin;
  for (size_t i = 0; i < column_count; ++i) {
    const double width = table.widths[i] * table.scale;
    texts.add(cells[i], i == 0 ? x : x + width, y, table_font_size * table.scale, ink, i == 0 ? 0 : 1, bold);
    x += width + column_gap * table.scale;
  }
}

void draw_table_header(cairo_t* context, text_batch& texts, const summary_table& table, double y) {
  std::array<std::string, column_count> header;
  for (size_t i = 0; i < column_count; ++i) header[i] = header_text(report_columns[i]);
  draw_table_line(texts, table, header, y, true);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_move_to(context, page_margin, y + 3);
  cairo_line_to(context, page_width - page_margin, y + 3);
  cairo_set_line_width(context, 0.5);
  cairo_stroke(context);
}

// ==== The profile pages ==================================================================

void draw_profile_page(cairo_t* context, text_batch& texts, const report_entry& entry) {
  constexpr double plot_box_width = 560, plot_box_height = 480;
  cairo_save(context);
  cairo_translate(context, page_margin, page_margin + 20);
  draw_plot(context, plot_box_width, plot_box_height, entry.plot, plot_text::shown);
  cairo_restore(context);

  texts.add("Profile " + shortened(entry.cells[0], longest_shown_id), page_margin, page_margin + 6, 14, ink, 0, true);
  const double x = page_margin + plot_box_width + 24;
  double y = page_margin + 64;
  for (size_t i = 1; i < column_count; ++i) {
    texts.add(report_columns[i].name, x, y, 10, ink);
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
  if (!file_.open(path, error)) return false;
  entries_ = std::tmpfile();
  if (entries_ == nullptr) {
    error = "no temporary file for the profiles";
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
    error = "not open";
    return false;
  }
  if (entries_failed_ || std::fflush(entries_) != 0) {
    error = "the temporary file of the profiles cannot be written";
    abandon();
    return false;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write_to_stream, &file_, page_width, page_height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, drawable_text(heading_.title).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "velocity_profile");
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
    for (size_t i = 0; i < column_count; ++i) {
      table.widths[i] = texts.width(header_text(report_columns[i]), table_font_size, true);
    }
    summary_pager counter(heading_);
    each_entry([&](uint64_t) {
      entry.cells[0] = shortened(entry.cells[0], longest_shown_id);
      for (size_t i = 0; i < column_count; ++i) {
        table.widths[i] = std::max(table.widths[i], texts.width(entry.cells[i], table_font_size));
      }
      counter.place(entry_height(entry));
    });
    double total = 0;
    for (double width : table.widths) total += width + column_gap;
    const double usable = page_width - 2 * page_margin;
    table.scale = total > usable ? usable / total : 1.0;
    const uint64_t summary_pages = counter.pages();
    const uint64_t pages = summary_pages + count_;

    summary_pager pager(heading_);
    uint64_t page = 0;
    auto show_page = [&] {
      texts.show();
      cairo_show_page(context);
    };
    auto start_summary_page = [&] {
      if (page > 0) show_page();
      ++page;
      draw_heading(texts, heading_, page == 1);
      draw_footer(texts, heading_.title, page, pages);
      draw_table_header(context, texts, table, table_top(heading_, page == 1));
    };
    if (count_ == 0) {
      start_summary_page();
      texts.add("No profile was computed.", page_margin, table_top(heading_, true) + 2 * row_height, 10, ink);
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
        texts.add("warnings: " + warnings, page_margin + 12, y + row_height, table_font_size * table.scale, warning_ink);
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
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (interrupted) {
    error = "interrupted";
    abandon();
    return false;
  }
  if (entries_read && status == CAIRO_STATUS_WRITE_ERROR) {
    file_.commit(error);  // fails, and says why the file could not be written
    abandon();
    return false;
  }
  if (!entries_read || status != CAIRO_STATUS_SUCCESS) {
    error = entries_read ? cairo_status_to_string(status) : "the temporary file of the profiles cannot be read";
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

}  // namespace rt::batch
