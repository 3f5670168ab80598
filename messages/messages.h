// The batch command's texts in the user's language (GNU gettext): a message
// is wrapped where it is written and shown translated; numbers a person
// reads take the language's decimal separator. Depends on nothing but the
// C library, so that every stage of the batch command can use it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace rt {

// Opens the program's message catalog (velocity_profile.mo) for the
// language of the locale's LC_MESSAGES (set it first: use_environment_locale
// in platform/): from locale/ beside the program (the build tree) or else
// from the installed share/locale at the same place relative to the
// program. program_path is the running program's full path. Until it is
// called every text stays English: the interactive program and the Python
// module never call it.
void open_message_catalog(const std::string& program_path);

// The message in the user's language; the English text itself when there is
// no translation or translations are not in use.
const char* translate(const char* message);
// Marks a text for translation where it is written (a table's entry) and
// gives it back as it is: translate() translates it where it is shown.
constexpr const char* translatable(const char* message) { return message; }
// The same for a message whose translation depends on where it is used
// (the context is not shown).
const char* translate_in_context(const char* context, const char* message);
// A translated message with each %s (or %N$s, the N-th value) replaced by
// the values in turn; %% is a percent sign.
std::string translate_with(const char* message, std::initializer_list<std::string_view> values);

// The decimal separator of the numbers a person reads (text tables, plots,
// the report): a comma in Portuguese. CSV and JSON never use it.
char decimal_separator();
// text with its decimal points written with decimal_separator().
std::string with_decimal_separator(std::string text);

}  // namespace rt
