// Under a translation the controls grow to their words and push their rows; under English every
// control keeps the place it was given.

#include "qt_fixture.h"
#include "test_language.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <string>

namespace tessaroll::testing {
namespace {

enum : int { label = 1, field, check, button, popup, neighbour, frame, inner, beside };

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether LABEL's text shows whole at WIDTH (its font, its wrapping, its height).
bool label_fits(const QLabel* shown, int width) {
    const QRect inside = shown->contentsRect();
    const int chrome = shown->width() - inside.width();
    const QRect needed = shown->fontMetrics().boundingRect(
        QRect(0, 0, width - chrome, 1 << 20), int(shown->alignment()) | Qt::TextWordWrap, shown->text());
    return needed.width() <= width - chrome && needed.height() <= inside.height();
}

class Fitting : public QtWindowTest {
  protected:
    void TearDown() override {
        QtWindowTest::TearDown();
        use_language("");
    }

    // A labelled field, a check box, a button, a pop-up with a label beside it, and a frame with
    // a label inside and a button beside it.
    void build() {
        controls.create(window, {.kind = ControlKind::label,
                                 .id = label,
                                 .rect = {20, 20, 110, 20},
                                 .text = tr("Licence Register")});
        controls.create(window, {.kind = ControlKind::text_field, .id = field, .rect = {140, 20, 240, 22}});
        controls.create(window, {.kind = ControlKind::check_box,
                                 .id = check,
                                 .rect = {20, 50, 360, 22},
                                 .text = tr("Keep a private register of your software licences")});
        controls.create(window, {.kind = ControlKind::popup, .id = popup, .rect = {20, 80, 100, 22}});
        controls.create(
            window, {.kind = ControlKind::label, .id = neighbour, .rect = {130, 82, 60, 20}, .text = "42"});
        controls.create(window, {.kind = ControlKind::frame, .id = frame, .rect = {20, 120, 140, 60}});
        controls.create(window,
                        {.kind = ControlKind::label,
                         .id = inner,
                         .rect = {10, 10, 120, 20},
                         .text = tr("Licence Register")},
                        {.container = frame});
        controls.create(
            window,
            {.kind = ControlKind::push_button, .id = beside, .rect = {170, 140, 80, 25}, .text = "OK"});
        controls.create(window, {.kind = ControlKind::push_button,
                                 .id = button,
                                 .rect = {300, 260, 80, 25},
                                 .text = tr("Licence Register")});
        controls.add_item(popup, tr("serial"));
        controls.add_item(popup, tr("Licence Register"));
    }

    Rect at(int id) const { return geometry(controls, id); }
    QWidget* shown(int id) const { return static_cast<QWidget*>(native_control(controls, id)); }

    static constexpr int all[] = {label, field, check, popup, neighbour, frame, beside, button};
};

TEST_F(Fitting, UnderAPseudoTranslationLabelsGrowAndPushTheirRows) {
    use_language("qps");
    build();
    ASSERT_NE(controls.text(label).find("⟦"), std::string::npos) << "the catalogue is not in use";

    // The label grew to its text and no further; the field beside it moved by as much.
    const Rect grown = at(label);
    ASSERT_GT(grown.width, 110);
    const auto* shown_label = static_cast<QLabel*>(shown(label));
    EXPECT_TRUE(label_fits(shown_label, grown.width));
    EXPECT_FALSE(label_fits(shown_label, grown.width - 1));
    EXPECT_EQ(at(field), (Rect{140 + grown.width - 110, 20, 240, 22}));

    EXPECT_EQ(at(check).width, shown(check)->sizeHint().width());
    EXPECT_GT(at(check).width, 360);
    // The pop-up as wide as its widest entry; the label beside it moved along.
    const auto* box = static_cast<QComboBox*>(shown(popup));
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect text_area =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    EXPECT_GE(text_area.width(), box->fontMetrics().horizontalAdvance(box->itemText(1)));
    EXPECT_EQ(at(neighbour).x, 130 + at(popup).width - 100);
    // The frame grew with the label inside it; the button beside the frame moved.
    EXPECT_GT(at(inner).width, 120);
    EXPECT_EQ(at(frame).width, 140 + at(inner).width - 120); // its margin of 10 kept
    EXPECT_EQ(at(beside).x, 170 + at(frame).width - 140);
    EXPECT_GT(at(button).width, 100);

    for (int a : all) {
        for (int b : all)
            EXPECT_FALSE(a < b && overlap(at(a), at(b))) << a << " overlaps " << b;
    }
    // The window holds its widest row and keeps its right margin of 20.
    int right = 0;
    for (int id : all)
        right = std::max(right, at(id).x + at(id).width);
    EXPECT_GT(right, 380);
    EXPECT_EQ(window_frame(controls, window).width, right + 20);
}

TEST_F(Fitting, ALaterTextMovesTheRowAgainAndAShorterOneGivesThePlaceBack) {
    use_language("qps");
    build();
    const int first = at(label).width;
    controls.set_text(label, tr("Keep a private register of your software licences and their keys"));
    EXPECT_GT(at(label).width, first);
    EXPECT_EQ(at(field).x, 140 + at(label).width - 110);
    EXPECT_EQ(window_frame(controls, window).width, at(field).x + 240 + 20);

    controls.set_text(label, "1.0");
    EXPECT_EQ(at(label), (Rect{20, 20, 110, 20}));
    EXPECT_EQ(at(field), (Rect{140, 20, 240, 22}));

    // A pop-up emptied and refilled with short entries takes its given width again.
    controls.clear_items(popup);
    controls.add_item(popup, "1");
    EXPECT_EQ(at(popup), (Rect{20, 80, 100, 22}));
    EXPECT_EQ(at(neighbour), (Rect{130, 82, 60, 20}));
}

TEST_F(Fitting, UnderEnglishEveryControlKeepsItsGivenPlace) {
    use_language("");
    build();
    ASSERT_EQ(controls.text(label), "Licence Register");
    controls.set_text(label, "Keep a private register of your software licences and their keys");
    controls.add_item(popup, "Keep a private register of your software licences and their keys");
    for (int id : control_ids(controls, window))
        EXPECT_EQ(at(id), given_rect(controls, id)) << id;
    EXPECT_EQ(at(inner), (Rect{10, 10, 120, 20}));
    EXPECT_EQ(window_frame(controls, window).width, 400);
    EXPECT_EQ(window_frame(controls, window).height, 300);
}

} // namespace
} // namespace tessaroll::testing
