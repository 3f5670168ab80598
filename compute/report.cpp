// The PDF report: A4 landscape pages through Cairo's PDF surface.
//
// Sections: the points file | the summary pages | the profile pages | finish
#include "compute/report.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <cairo-pdf.h>

#include "compute/plot.h"
#include "compute/table.h"
#include "platform/platform.h"

namespace rt::batch {

namespace {

// Page sizes are in PDF points, 72 to the inch.
constexpr double page_width = 842;  // A4 landscape, in points
constexpr double page_height = 595;
constexpr double page_margin = 36;
constexpr double table_font_size = 7;
constexpr double row_height = 10;
constexpr double column_gap = 6;
// An id longer than this many bytes is shown cut, with "..." after it, in the summary and in page
// titles.
constexpr size_t longest_shown_id = 28;

// ==== The points file ===============================================================

bool write_points(std::FILE* file, const measured_profile& profile) {
  // One record per profile, in this order: the point count as a uint64_t, then H, B and Z as three
  // floats, then all velocities, then all heights. read_points must read the same layout in the
  // same order.
  const uint64_t count = profile.heights.size();
  const float section[3] = {profile.depth, profile.bottom_width, profile.slope};
  return std::fwrite(&count, sizeof count, 1, file) == 1 && std::fwrite(section, sizeof section, 1, file) == 1 &&
         std::fwrite(profile.velocities.data(), sizeof(float), count, file) == count &&
         std::fwrite(profile.heights.data(), sizeof(float), count, file) == count;
}

// The count read back must be the one the row recorded: the temporary file
// is never trusted with a size of its own.
bool read_points(std::FILE* file, uint64_t expected_count, measured_profile& profile) {
  uint64_t count = 0;
  float section[3];
  if (std::fread(&count, sizeof count, 1, file) != 1 || std::fread(section, sizeof section, 1, file) != 1) return false;
  // The count is checked before the vectors are resized, so a damaged count in the file cannot
  // size them.
  if (count != expected_count) return false;
  profile.depth = section[0];
  profile.bottom_width = section[1];
  profile.slope = section[2];
  profile.velocities.resize(count);
  profile.heights.resize(count);
  return std::fread(profile.velocities.data(), sizeof(float), count, file) == count &&
         std::fread(profile.heights.data(), sizeof(float), count, file) == count;
}

std::string shortened(const std::string& text) {
  if (text.size() <= longest_shown_id) return text;
  size_t cut = longest_shown_id;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

void show_at(cairo_t* context, const std::string& text, double x, double y) {
  cairo_move_to(context, x, y);
  cairo_show_text(context, text.c_str());
}

double text_width(cairo_t* context, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(context, text.c_str(), &extents);
  // The advance is the pen's move, not the ink's extent, so widths add up as texts laid end to
  // end. It is measured at the context's current font size.
  return extents.x_advance;
}

// ==== The summary pages ===============================================================
// The output table without its warnings column; a row's warnings follow on
// a line of their own below it. The font shrinks when the widest texts do
// not fit across the page.

void draw_summary(cairo_t* context, const std::vector<profile_row>& rows) {
  // The last column, texts[columns], is the warnings text. It is not measured as a column; it is
  // drawn on a line of its own.
  constexpr size_t columns = table_column_count - 1;
  cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, table_font_size);
  std::array<double, columns> widths{};
  for (size_t i = 0; i < columns; ++i) widths[i] = text_width(context, table_column_names[i]);
  for (const profile_row& row : rows) {
    std::array<std::string, table_column_count> texts = row_texts(row);
    texts[0] = shortened(texts[0]);
    for (size_t i = 0; i < columns; ++i) widths[i] = std::max(widths[i], text_width(context, texts[i]));
  }
  double total = 0;
  for (double width : widths) total += width + column_gap;
  const double usable = page_width - 2 * page_margin;
  // Text widths grow linearly with font size, so one factor scales fonts, widths and gaps
  // together. For example, a total of 1000 against a usable 770 gives a scale of 0.77.
  const double scale = total > usable ? usable / total : 1.0;
  cairo_set_font_size(context, table_font_size * scale);

  auto draw_line = [&](const std::array<std::string, table_column_count>& texts, double y) {
    double x = page_margin;
    for (size_t i = 0; i < columns; ++i) {
      const double width = widths[i] * scale;
      const double shown_width = text_width(context, texts[i]);
      // The id column is left-aligned; every other column is right-aligned within its width.
      show_at(context, texts[i], i == 0 ? x : x + width - shown_width, y);
      x += width + column_gap * scale;
    }
  };
  std::array<std::string, table_column_count> header;
  std::copy(table_column_names.begin(), table_column_names.end(), header.begin());

  // Starting at page_height makes the first row overflow, so a page header is drawn. The y !=
  // page_height test then avoids ending an empty page before it.
  double y = page_height;  // starts a page at once
  for (const profile_row& row : rows) {
    std::array<std::string, table_column_count> texts = row_texts(row);
    texts[0] = shortened(texts[0]);
    const bool warned = !texts[columns].empty();
    // A warned row needs two lines, and both are kept on one page.
    const double needed = row_height * (warned ? 2 : 1);
    if (y + needed > page_height - page_margin) {
      if (y != page_height) cairo_show_page(context);
      cairo_set_source_rgb(context, 0, 0, 0);
      cairo_set_font_size(context, 14);
      show_at(context, "Velocity profiles: summary", page_margin, page_margin);
      cairo_set_font_size(context, table_font_size * scale);
      y = page_margin + 24;
      draw_line(header, y);
      cairo_move_to(context, page_margin, y + 3);
      cairo_line_to(context, page_width - page_margin, y + 3);
      cairo_set_line_width(context, 0.5);
      cairo_stroke(context);
      y += row_height + 2;
    }
    cairo_set_source_rgb(context, 0, 0, 0);
    draw_line(texts, y);
    y += row_height;
    if (warned) {
      cairo_set_source_rgb(context, 0.7, 0.1, 0.1);
      show_at(context, "warnings: " + texts[columns], page_margin + 12, y);
      y += row_height;
    }
  }
  cairo_show_page(context);
}

// ==== The profile pages ==================================================================

void draw_profile_page(cairo_t* context, const measured_profile& profile, const profile_row& row) {
  constexpr double plot_box_width = 560, plot_box_height = 420;
  cairo_save(context);
  // The plot is drawn in its own box coordinates from a shifted origin. The restore puts the
  // origin back before the text is placed.
  cairo_translate(context, page_margin, page_margin + 40);
  draw_plot(context, plot_box_width, plot_box_height, profile, row, plot_text::shown);
  cairo_restore(context);

  cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_set_font_size(context, 14);
  show_at(context, "Profile " + shortened(row.id), page_margin, page_margin);

  const std::array<std::string, table_column_count> texts = row_texts(row);
  const double x = page_margin + plot_box_width + 24;
  double y = page_margin + 56;
  cairo_set_font_size(context, 10);
  // Skips the first column (the id, already in the title) and the last (the warnings, which are
  // listed below with their figures).
  for (size_t i = 1; i + 1 < table_column_count; ++i) {
    show_at(context, table_column_names[i], x, y);
    show_at(context, texts[i].empty() ? "-" : texts[i], x + 60, y);
    y += 15;
  }
  y += 10;
  cairo_set_source_rgb(context, 0.7, 0.1, 0.1);
  // Warnings are listed in the order of the warning enum, one line each.
  for (int i = 0; i < static_cast<int>(warning::count); ++i) {
    if (!row.has(static_cast<warning>(i))) continue;
    show_at(context, warning_text(row, static_cast<warning>(i)), x, y);
    y += 14;
  }
  cairo_show_page(context);
}

}  // namespace

// ==== Finish ===============================================================================

report_writer::~report_writer() { abandon(); }

bool report_writer::open(const std::string& path, std::string& error) {
  if (!file_.open(path, error)) return false;
  // The points wait here until finish. If this fails, the staged file is dropped as well, so open
  // leaves nothing behind.
  points_ = std::tmpfile();
  if (points_ == nullptr) {
    error = "no temporary file for the points";
    file_.abandon();
    return false;
  }
  return true;
}

void report_writer::add(const measured_profile& profile, const profile_row& row) {
  // After one failed write, later profiles are not recorded either. rows_ only gains a row whose
  // record was written, so rows and records stay in step, one for one and in order.
  if (points_ == nullptr || points_failed_) return;
  if (!write_points(points_, profile)) {
    points_failed_ = true;
    return;
  }
  rows_.push_back(row);
}

bool report_writer::finish(std::string& error) {
  if (points_ == nullptr) {
    error = "not open";
    return false;
  }
  // Flushing first makes a failure of buffered writes show here, before anything is read back.
  if (points_failed_ || std::fflush(points_) != 0) {
    error = "the temporary file of the points cannot be written";
    abandon();
    return false;
  }
  // Records are read back in the order add wrote them, which is also the order of rows_.
  std::rewind(points_);
  // The PDF bytes go through write_to_stream to the staged file, not straight to the path.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write_to_stream, &file_, page_width, page_height);
  cairo_t* context = cairo_create(surface);
  draw_summary(context, rows_);
  measured_profile profile;
  bool points_read = true;
  for (const profile_row& row : rows_) {
    // The close signal is checked between profile pages. abandon then removes the staged output.
    if (close_signal_received()) {
      error = "interrupted";
      cairo_destroy(context);
      cairo_surface_destroy(surface);
      abandon();
      return false;
    }
    // A failed read stops the pages. The surface is still finished and destroyed below before the
    // failure is reported.
    if (!read_points(points_, row.points, profile)) {
      points_read = false;
      break;
    }
    profile.id = row.id;
    draw_profile_page(context, profile, row);
  }
  cairo_destroy(context);
  // Finishing the surface writes out the rest of the PDF, so a write error only shows in the
  // status after this call.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (points_read && status == CAIRO_STATUS_WRITE_ERROR) {
    file_.commit(error);  // fails, and says why the file could not be written
    abandon();
    return false;
  }
  if (!points_read || status != CAIRO_STATUS_SUCCESS) {
    error = points_read ? cairo_status_to_string(status) : "the temporary file of the points cannot be read";
    abandon();
    return false;
  }
  // On success the temporary file is closed and the rows dropped before the staged file is
  // committed into place.
  std::fclose(points_);
  points_ = nullptr;
  rows_.clear();
  return file_.commit(error);
}

void report_writer::abandon() {
  // points_ is set to null after closing, so abandon may run again, as the destructor does after
  // finish or a failure.
  if (points_ != nullptr) {
    std::fclose(points_);
    points_ = nullptr;
  }
  file_.abandon();
  rows_.clear();
}

}  // namespace rt::batch
