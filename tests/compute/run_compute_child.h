// The batch command run in a child process on real files, as a command
// line would run it: its standard output and error captured, its standard
// input fed from a text, its exit status returned.
#pragma once

#include <string>

#include "compute/compute.h"

namespace rt::testing {

struct compute_run {
  int status = -1;
  std::string out;
  std::string errors;
};

// Standard input is a regular file (the command reads it in batches) or a
// pipe (one profile at a time).
enum class input_kind { file, pipe };

compute_run run_in_child(const compute_options& options, const std::string& standard_input = "",
                         input_kind kind = input_kind::file);

// A folder of its own for one test, removed with everything in it at the end.
class scratch_folder {
 public:
  scratch_folder();
  ~scratch_folder();
  const std::string& path() const { return path_; }
  // Writes a file in the folder and returns its path.
  std::string write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// A shell command's standard output.
std::string command_output(const std::string& command);

// The pages of a PDF file, as pdfinfo counts them.
int page_count(const std::string& pdf);

}  // namespace rt::testing
