/*
 * Maps each message kind to an icon, an optional sound and whether the application is raised, then
 * shows the box. announce does the raising and plays the sound before the box appears, and returns
 * the icon the box uses. show_message_box and ask_question differ only in the final box: a plain
 * message, or a Yes/No question whose answer is returned.
 */
#include "ui/message_boxes.h"

#include <optional>

namespace tessaroll {

namespace {

constexpr std::optional<Sound> no_sound;
constexpr std::optional<Sound> notice_sound = Sound::notice;

struct Presentation {
    IconKind icon;
    std::optional<Sound> sound;
    bool raise; // the application's windows come to the front first
};

// Only failure_in_place leaves the windows where they are. A kind outside the switch falls through
// to the app icon, with no sound, and raised.
Presentation presentation(MessageKind kind) {
    switch (kind) {
    case MessageKind::information:
    case MessageKind::question:
        return {IconKind::app, no_sound, true};
    case MessageKind::announcement:
        return {IconKind::app, notice_sound, true};
    case MessageKind::import_complete:
        return {IconKind::note, notice_sound, true};
    case MessageKind::import_incomplete:
    case MessageKind::destructive_question:
        return {IconKind::caution, notice_sound, true};
    case MessageKind::caution:
        return {IconKind::caution, no_sound, true};
    case MessageKind::failure:
        return {IconKind::stop, no_sound, true};
    case MessageKind::failure_in_place:
        return {IconKind::stop, no_sound, false};
    case MessageKind::rejected_file:
        return {IconKind::stop, notice_sound, true};
    }
    return {IconKind::app, no_sound, true};
}

IconKind announce(Services& services, MessageKind kind) {
    const Presentation shown = presentation(kind);
    if (shown.raise)
        services.bring_to_front();
    if (shown.sound)
        services.play_system_sound(*shown.sound);
    return shown.icon;
}

} // namespace

void show_message_box(UiContext& ui, const Message& message) {
    const IconKind icon = announce(ui.platform.services, message.kind);
    ui.platform.messages.show_message(message.title, message.text, icon);
}

bool ask_question(UiContext& ui, const Message& question) {
    const IconKind icon = announce(ui.platform.services, question.kind);
    return ui.platform.messages.ask_yes_no(question.title, question.text, icon);
}

} // namespace tessaroll
