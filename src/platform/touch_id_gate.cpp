#include "platform/touch_id_gate.h"

#include "base/translation.h"
#include "platform/preference_values.h"
#include "platform/settings.h"

namespace tessaroll {

namespace {

// The value as one line of the log, whatever the file holds.
std::string shown_value(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

} // namespace

TouchIdPreference touch_id_preference(const Settings& settings) {
    if (!settings.exists())
        return {};
    // A file that is there says the user chose; one that cannot be read must not open the gate.
    if (const std::optional<std::string> why = settings.unreadable())
        return {.on = true,
                // TRANSLATORS: %1 is the file, %2 what is wrong with it, e.g. "is a folder".
                .not_understood = fill(tr("the preferences file %1 %2: the fingerprint check stays on"),
                                       {settings.location(), *why})};
    const std::optional<std::string> text = settings.read_text(touch_id_key);
    if (!text)
        return {};
    if (const std::optional<bool> on = flag_value(*text))
        return {.on = *on, .not_understood = {}};
    // A value we cannot read must not open the gate.
    return {.on = true,
            .not_understood =
                // TRANSLATORS: %1 is a setting as the file holds it ("key=value"), %2 the file.
            fill(tr("%1 in %2 is not understood (0, 1, true, false, yes, no, on, off): the "
                    "fingerprint check stays on"),
                 {std::string(touch_id_key) + "=" + shown_value(*text), settings.location()})};
}

Verdict authenticate_sensitive_access(Authenticator& auth) {
    return auth.evaluate(tr(sensitive_access_reason));
}

bool fingerprint_allows(bool preference_on, Authenticator& auth) {
    return !preference_on || authenticate_sensitive_access(auth).accepted;
}

} // namespace tessaroll
