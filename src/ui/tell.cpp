/*
 * Shows a message box or a yes/no question after announce: the app comes to the front when the
 * message says raise, and its sound plays when nonzero. The UiContext overload forwards to the
 * platform's messages and services.
 */
#include "ui/tell.h"

namespace tessaroll {

namespace {

void announce(Services& services, const Message& message) {
    if (message.raise)
        services.bring_to_front();
    if (message.sound != 0)
        services.play_system_sound(message.sound);
}

} // namespace

void tell(Messages& messages, Services& services, const Message& message) {
    announce(services, message);
    messages.show_message(message.title, message.text, message.icon);
}

void tell(UiContext& ui, const Message& message) {
    tell(ui.platform.messages, ui.platform.services, message);
}

bool ask(UiContext& ui, const Message& question) {
    announce(ui.platform.services, question);
    return ui.platform.messages.ask_yes_no(question.title, question.text, question.icon);
}

} // namespace tessaroll
