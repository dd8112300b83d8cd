#include "app/about_box.h"

#include "app/update_check.h"
#include "base/translation.h"
#include "build_config.h"
#include "platform/messages.h"
#include "platform/services.h"

namespace tessaroll {

namespace {

constexpr const char* credits = N_("\nBuilt with Qt, SQLite, ICU, libcurl, PCRE2 and OpenSSL.\n"
                                   "Thanks to everyone who reported a bug or asked for a feature.\n");

} // namespace

std::string build_processor() {
#if defined(__x86_64__) || defined(__i386__)
    return "Intel";
#elif defined(__aarch64__)
    return "ARM64";
#elif defined(__riscv)
    return "RISC-V";
#elif defined(__powerpc64__)
    return "PowerPC";
#else
    // TRANSLATORS: the processor the program was built for, when it is none of the ones named.
    return tr("Unknown");
#endif
}

std::string about_box_title() {
    // TRANSLATORS: the about box's title: %1 is the version, %2 the processor (Intel, ARM64...).
    return fill(tr("Tessaroll %1\n(%2)"), {app_version, build_processor()});
}

std::string about_box_message() {
    // A carriage return breaks the line in the box; it stays out of the catalogue's texts.
    return tr("A app license manager for macOS\nmade with great angst") + std::string("\n\r") + tr(credits);
}

void show_about_box(Messages& messages, Services& services) {
    services.bring_to_front();
    const int answer = messages.alert_with_buttons(about_box_title(), about_box_message(), 2,
                                                   // TRANSLATORS: a button of the about box.
                                                   tr("See My Other Apps"),
                                                   // TRANSLATORS: a button that closes the box.
                                                   tr("Ok"));
    if (answer == 1)
        open_web_link(services, other_apps_address);
}

} // namespace tessaroll
