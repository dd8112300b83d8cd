/*
 * Checks how `show_message_box` and `ask_question` present each `MessageKind`: the icon shown, the
 * sounds played and how often the application is brought to the front, all as recorded by a
 * `FakePlatform`. The table-driven tests give every case its own `FakePlatform` and `UiContext`,
 * so the recorded lists start empty for each kind. The last test uses the shared `ui` and `fake`
 * from `UiTest`. It shows that an `Outcome` puts up only the message it carries.
 */
#include "ui/message_boxes.h"

#include "ui_fixture.h"

namespace tessaroll::testing {
namespace {

using MessageBoxes = UiTest;

// Every kind of message as the user meets it: its icon, its sound and whether the application
// comes to the front first.
TEST_F(MessageBoxes, EachKindHasItsIconSoundAndRaising) {
    // One row per kind: the icon expected, the sounds expected in the order played, and how many
    // times the application should be raised.
    struct Case {
        MessageKind kind;
        IconKind icon;
        std::vector<Sound> sounds;
        // This is a count compared with `brought_to_front`, not a flag; `failure_in_place` expects
        // 0 where every other kind expects 1.
        int raised;
    };
    const Case cases[] = {
        {MessageKind::information, IconKind::app, {}, 1},
        {MessageKind::announcement, IconKind::app, {Sound::notice}, 1},
        {MessageKind::import_complete, IconKind::note, {Sound::notice}, 1},
        {MessageKind::import_incomplete, IconKind::caution, {Sound::notice}, 1},
        {MessageKind::caution, IconKind::caution, {}, 1},
        {MessageKind::failure, IconKind::stop, {}, 1},
        {MessageKind::failure_in_place, IconKind::stop, {}, 0},
        {MessageKind::rejected_file, IconKind::stop, {Sound::notice}, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a new fake, because shown messages and sounds would otherwise pile up
        // across kinds and break the whole-vector comparisons.
        FakePlatform shown;
        UiContext context{controls, shown.platform(), state, {}};
        show_message_box(context, Message{.title = "Title", .text = "Text\n", .kind = c.kind});
        // The kind's number is streamed into each failure so the failing row can be told apart,
        // since all rows run inside one test.
        EXPECT_EQ(shown.messages.shown, (std::vector<ShownMessage>{{"Title", "Text\n", c.icon}}))
            << static_cast<int>(c.kind);
        EXPECT_EQ(shown.services.sounds, c.sounds) << static_cast<int>(c.kind);
        EXPECT_EQ(shown.services.brought_to_front, c.raised) << static_cast<int>(c.kind);
    }
}

// `ask_question` must show the box with its kind's icon and sound, and then return the answer the
// fake was scripted with.
TEST_F(MessageBoxes, AQuestionIsAskedAsItsKindCallsForAndAnswered) {
    struct Case {
        MessageKind kind;
        IconKind icon;
        std::vector<Sound> sounds;
        bool answer;
    };
    const Case cases[] = {
        {MessageKind::question, IconKind::app, {}, true},
        {MessageKind::destructive_question, IconKind::caution, {Sound::notice}, false},
    };
    for (const Case& c : cases) {
        FakePlatform asked;
        // The two rows script opposite answers, so a question that always returned the same answer
        // would fail one of them.
        asked.messages.yes_no_answers = {c.answer};
        UiContext context{controls, asked.platform(), state, {}};
        EXPECT_EQ(ask_question(context, Message{.title = "Confirmation", .text = "Sure?\n", .kind = c.kind}),
                  c.answer);
        EXPECT_EQ(asked.messages.shown, (std::vector<ShownMessage>{{"Confirmation", "Sure?\n", c.icon}}));
        EXPECT_EQ(asked.services.sounds, c.sounds);
        // Both question kinds raise the application exactly once.
        EXPECT_EQ(asked.services.brought_to_front, 1);
    }
}

// An outcome shows the box it carries, and a quiet one shows nothing.
TEST_F(MessageBoxes, AnOutcomeShowsTheBoxItCarries) {
    // An outcome built from `refusal()` carries no message, so the fake records nothing.
    show_message_box(ui, Outcome<>(refusal()));
    EXPECT_TRUE(fake.messages.shown.empty());
    // The message gives no kind, so its default kind must show the application icon, as
    // `information` does.
    show_message_box(ui, Outcome<>({}, Message{.title = "Success!", .text = "Done\n"}));
    EXPECT_EQ(fake.messages.shown, (std::vector<ShownMessage>{{"Success!", "Done\n", IconKind::app}}));
}

} // namespace
} // namespace tessaroll::testing
