#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaroll {

// Every text a person reads goes through these, so that xgettext finds it (keywords tr, trn:1,2
// and N_) and the catalogue of the user's language replaces it. The English text is the key.

// A text marked for the catalogue where it is translated later, e.g. in a table of constants.
constexpr const char* N_(const char* text) {
    return text;
}

// TEXT in the user's language; TEXT itself when the catalogue has none (or TEXT is "").
const char* tr(const char* text);

// The singular or plural form for COUNT in the user's language: English picks SINGULAR for 1 only.
// The count goes in with fill(), like every other value.
const char* trn(const char* singular, const char* plural, unsigned long count);

// PATTERN with %1 ... %9 replaced by VALUES in order, in one pass: a value that holds "%2" stays as
// it is. A translation may put the placeholders in another order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// Loads the catalogues from LOCALE_DIR for the language that LANGUAGE, LC_ALL, LC_MESSAGES or LANG
// names; English (the texts themselves) when none matches. Sets the messages category of the C
// locale from the environment: the other categories stay as start-up set them.
void start_translations(const std::string& locale_dir);

// Where this program's catalogues are: beside a build tree's programs, or <prefix>/share/locale of
// the installed program.
std::string catalogue_directory();

// Whether a catalogue other than English is in use (the window then fits its controls to the words).
bool translation_active();

} // namespace tessaroll
