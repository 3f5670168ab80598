// The messages' language: the program's gettext catalog, opened once by the
// program's entry, and the texts and decimal separator it gives.
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "messages/messages.h"

#if !defined(__EMSCRIPTEN__)
#include <libintl.h>
#endif

namespace rt {

namespace {

#if !defined(__EMSCRIPTEN__)
constexpr const char* catalog_name = "velocity_profile";

// Set once the catalog is open; until then every text is the English one,
// whatever locale the process has (an interpreter that loaded the Python
// module may have taken its user's).
std::atomic<bool> translating{false};

// locale/ beside the program in the build tree, else the installed
// share/locale at the same place relative to the program.
std::string catalog_folder(const std::string& program_path) {
  std::string folder = program_path;
  if (folder.find('/') == std::string::npos) return {};
  folder.erase(folder.find_last_of('/') + 1);
  struct stat status;
  if (stat((folder + "locale").c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return folder + "locale";
  return folder + VP_LOCALE_FOLDER_FROM_PROGRAM;
}
#endif

}  // namespace

void open_message_catalog(const std::string& program_path) {
#if !defined(__EMSCRIPTEN__)
  const std::string folder = catalog_folder(program_path);
  if (folder.empty()) return;
  bindtextdomain(catalog_name, folder.c_str());
  // The report and the plots are UTF-8 whatever the terminal's character set.
  bind_textdomain_codeset(catalog_name, "UTF-8");
  textdomain(catalog_name);
  translating = true;
#else
  (void)program_path;  // the page has no catalog: its texts stay English
#endif
}

const char* translate(const char* message) {
#if !defined(__EMSCRIPTEN__)
  // The empty message id is the catalog's header, never a translation.
  if (translating && *message != '\0') return dgettext(catalog_name, message);
#endif
  return message;
}

const char* translate_in_context(const char* context, const char* message) {
#if !defined(__EMSCRIPTEN__)
  if (translating) {
    // gettext keeps a context as the message id's prefix, ended by EOT.
    const std::string id = std::string(context) + '\004' + message;
    const char* found = dgettext(catalog_name, id.c_str());
    if (found != id.c_str()) return found;
  }
#else
  (void)context;  // the page has no catalog
#endif
  return message;
}

std::string translate_with(const char* message, std::initializer_list<std::string_view> values) {
  const std::string_view pattern = translate(message);
  std::string text;
  size_t next = 0;  // the value a plain %s takes
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    size_t index = next;
    size_t end = i + 1;
    if (pattern[end] >= '1' && pattern[end] <= '9' && end + 2 < pattern.size() && pattern[end + 1] == '$') {
      index = static_cast<size_t>(pattern[end] - '1');
      end += 2;
    }
    if (pattern[end] == 's' && index < values.size()) {
      text += values.begin()[index];
      next = index + 1;
      i = end;
    } else if (pattern[end] == '%') {
      text += '%';
      i = end;
    } else {
      text += '%';
    }
  }
  return text;
}

char decimal_separator() {
  // TRANSLATORS: the decimal separator of the numbers in the text table,
  // the plots and the report: one character.
  const char* separator = translate_in_context("decimal separator", ".");
  return separator[0] != '\0' ? separator[0] : '.';
}

std::string with_decimal_separator(std::string text) {
  const char separator = decimal_separator();
  if (separator == '.') return text;
  for (char& character : text) {
    if (character == '.') character = separator;
  }
  return text;
}

}  // namespace rt
