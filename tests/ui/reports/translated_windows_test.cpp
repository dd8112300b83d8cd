// Every window of the program under the pseudo-translation: each text a person reads comes from
// the catalogue, shows whole, and no two controls cover each other once the window fitted them;
// under English every control keeps the place the program gave it.

#include "platform/keyring.h"
#include "ui/currencies_window.h"
#include "ui/editor_form.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui/merge_conflicts_window.h"
#include "ui/renew_window.h"
#include "ui/reports/analytics_window.h"
#include "ui/reports/expired_window.h"
#include "ui/reports/expiring_window.h"
#include "ui/reports/report_windows.h"
#include "ui/spending_window.h"
#include "ui/sync_window.h"

#include "test_language.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace tessaroll::testing {
namespace {

// The licence every window shows: its texts are the user's, never the catalogue's.
const std::vector<std::string> user_data = {"Zebrasoft", "Quillpad", "QX-778", "quill.pdf", "Drawing Tools"};

// Reports that no sync key is stored and accepts every key it is asked to keep, so a SyncSession
// can be built without a real keyring.
class NoKeyring final : public Keyring {
  public:
    std::optional<std::string> sync_key(const std::string&) override { return std::nullopt; }
    bool keep_sync_key(const std::string&, const std::string&) override { return true; }
};

// Texts without a single letter, such as amounts or punctuation, are never checked against the
// catalogue.
bool has_letters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Exactly three capital letters counts as a currency code. Otherwise any text containing one of
// the licence's values counts as the user's, e.g. "Quillpad (Zebrasoft)".
bool is_user_data(const QString& text) {
    if (QRegularExpression(QStringLiteral("^[A-Z]{3}$")).match(text).hasMatch()) // currency codes
        return true;
    return std::any_of(user_data.begin(), user_data.end(), [&text](const std::string& value) {
        return text.contains(QString::fromStdString(value));
    });
}

// Edges that only touch do not count: a at x 0 with width 10 and b at x 10 fails 10 < 10.
bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The width a control's text lacks: 0 when it shows whole.
int lacking(const QWidget* widget, ControlKind kind) {
    // Wraps the text at the label's content width with an almost unlimited height, using the
    // label's own alignment. If the height alone overflows, it still returns at least 1, so a
    // label that is too short is reported even when no width is lacking.
    if (kind == ControlKind::label) {
        const auto* label = static_cast<const QLabel*>(widget);
        const QRect inside = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, inside.width(), 1 << 20), int(label->alignment()) | Qt::TextWordWrap, label->text());
        const bool fits = needed.width() <= inside.width() && needed.height() <= inside.height();
        return fits ? 0 : std::max(1, needed.width() - inside.width());
    }
    // Only width is compared against the box's size hint; height is not checked.
    if (kind == ControlKind::check_box)
        return std::max(0, widget->sizeHint().width() - widget->width());
    // Measures the text with mnemonic handling, so "&" is not counted, and adds the icon width
    // plus a 4 px gap when both are present. This is compared with the style's contents area, not
    // the whole button.
    if (kind == ControlKind::push_button) {
        const auto* button = static_cast<const QPushButton*>(widget);
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        int needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
        if (!button->icon().isNull() && !button->text().isEmpty())
            needed += button->iconSize().width() + 4;
        return button->text().isEmpty() ? 0 : std::max(0, needed - inside.width());
    }
    // Every entry is measured, not only the current one, since any of them can be selected; the
    // widest must fit the edit field.
    if (kind == ControlKind::popup) {
        const auto* box = static_cast<const QComboBox*>(widget);
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect inside =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        return std::max(0, widest - inside.width());
    }
    // Other kinds are never reported as clipped.
    return 0;
}

// The texts of a control a person reads as the program's own: its title and entries.
QStringList program_texts(const QWidget* widget, ControlKind kind) {
    // Only these kinds give texts; for any other kind, nothing is checked against the catalogue.
    QStringList texts;
    switch (kind) {
    case ControlKind::label:
        texts << static_cast<const QLabel*>(widget)->text();
        break;
    case ControlKind::check_box:
    case ControlKind::push_button:
        texts << static_cast<const QAbstractButton*>(widget)->text();
        break;
    case ControlKind::popup:
        for (int i = 0; i < static_cast<const QComboBox*>(widget)->count(); ++i)
            texts << static_cast<const QComboBox*>(widget)->itemText(i);
        break;
    case ControlKind::tab_panel:
        for (int i = 0; i < static_cast<const QTabWidget*>(widget)->count(); ++i)
            texts << static_cast<const QTabWidget*>(widget)->tabText(i);
        break;
    case ControlKind::segmented:
        // findChildren searches all descendants, so nested segment buttons are included too.
        for (const QAbstractButton* segment : widget->findChildren<QAbstractButton*>())
            texts << segment->text();
        break;
    case ControlKind::list:
        // A list contributes only its column headers, and only when the header is shown; its rows
        // are data.
        if (const auto* tree = static_cast<const QTreeWidget*>(widget); !tree->isHeaderHidden()) {
            for (int i = 0; i < tree->columnCount(); ++i)
                texts << tree->headerItem()->text(i);
        }
        break;
    default:
        break;
    }
    return texts;
}

// Kinds without a name here appear as "control" in the report.
std::string kind_name(ControlKind kind) {
    static const std::map<ControlKind, std::string> names = {
        {ControlKind::label, "label"},         {ControlKind::check_box, "check box"},
        {ControlKind::push_button, "button"},  {ControlKind::popup, "pop-up"},
        {ControlKind::tab_panel, "tab panel"}, {ControlKind::segmented, "segments"},
        {ControlKind::list, "list header"},
    };
    const auto found = names.find(kind);
    return found == names.end() ? "control" : found->second;
}

// Findings are collected over every window and reported together at the end, instead of stopping
// at the first fault.
struct Findings {
    std::vector<std::string> uncatalogued, clipped, overlapping;
};

// A text on one line of the report, its line breaks shown as \n.
std::string one_line(const QString& text) {
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")).toStdString();
}

// A text counts as uncatalogued when it has letters, carries no "⟦", and is not user data.
void check_text(Findings& found, const std::string& where, const QString& text) {
    if (has_letters(text) && !text.contains(QStringLiteral("⟦")) && !is_user_data(text))
        found.uncatalogued.push_back(where + " \"" + one_line(text) + "\"");
}

// First checks each control's texts and width, then every pair of controls for new overlaps.
void check_controls(const QtControls& real, int window, const std::string& name, Findings& found) {
    const std::vector<int> ids = control_ids(real, window);
    for (int id : ids) {
        const auto* widget = static_cast<const QWidget*>(native_control(real, id));
        const ControlKind k = kind(real, id);
        const std::string where = name + " control " + std::to_string(id) + " (" + kind_name(k) + ")";
        for (const QString& text : program_texts(widget, k))
            check_text(found, where, text);
        // The report gives the control's current text, how many pixels it lacks, and its present
        // width.
        if (const int short_by = lacking(widget, k); short_by > 0)
            found.clipped.push_back(where + " \"" + one_line(QString::fromStdString(real.text(id))) +
                                    "\" lacks " + std::to_string(short_by) + " px at width " +
                                    std::to_string(widget->width()));
    }
    // Overlaps the program's own places have are its design (a hint over a frame); new ones are faults.
    for (std::size_t a = 0; a < ids.size(); ++a) {
        // Each unordered pair is compared once, because b starts after a.
        for (std::size_t b = a + 1; b < ids.size(); ++b) {
            const Placement pa = control_placement(real, ids[a]);
            const Placement pb = control_placement(real, ids[b]);
            // Only controls on the same container and page can cover each other; popovers float
            // over others and are skipped.
            if (pa.container != pb.container || pa.page != pb.page ||
                kind(real, ids[a]) == ControlKind::popover || kind(real, ids[b]) == ControlKind::popover)
                continue;
            // An overlap counts only when the present geometry overlaps but the places the program
            // gave did not, e.g. two buttons pushed into each other by widened text.
            if (overlap(geometry(real, ids[a]), geometry(real, ids[b])) &&
                !overlap(given_rect(real, ids[a]), given_rect(real, ids[b])))
                found.overlapping.push_back(name + " controls " + std::to_string(ids[a]) + " and " +
                                            std::to_string(ids[b]));
        }
    }
}

// Each finding goes on its own indented line after the assertion message.
std::string listed(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& line : lines)
        out << "\n  " << line;
    return out.str();
}

// Members are built in declaration order, so real exists before controls wraps it, and keyring and
// worker exist before sync. The code under test reaches the window system through controls, while
// the checks read real directly.
class TranslatedWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two licences for one app: one due in 10 days and one expired 3 days ago, relative to the
        // run date, so both report windows have rows.
        db.run("INSERT INTO licenses (id, app_name, vendor, category, license_key, attachment_filename, "
               "expiry_date, license_interval, cost, currency_code) VALUES (1, 'Quillpad', 'Zebrasoft', "
               "'Drawing Tools', 'QX-778', 'quill.pdf', DATE('now', '+10 days'), 'Monthly', 10, 'EUR'), "
               "(2, 'Quillpad', 'Zebrasoft', '', '', '', DATE('now', '-3 days'), '', 0, '')");
        // One conflict row for each tsr_identity row, giving the merge conflicts window something
        // to show.
        db.run(
            "INSERT INTO tsr_conflicts (uuid, field, value, stamp, device, merged_at) SELECT uuid, 'cost', "
            "30.0, 1, 'd', '2026-12-01T10:00:00.000Z' FROM tsr_identity");
        state.database_path = db.path;
        // The editor loads licences through this callback, which calls load_license_form with the
        // same ui.
        ui.load_license_form = [this](std::int64_t id) { load_license_form(ui, id); };
    }
    // Closes the windows walk leaves open, drains pending events, and switches back to no
    // translation, so the next test starts clean.
    void TearDown() override {
        for (int window :
             {window_ids::ExpiredLicensesWindow, window_ids::ExpiringLicensesWindow, window_ids::MainWindow})
            real.close_window(window);
        Event leftover;
        while (poll_event(real, leftover)) {
        }
        use_language("");
    }

    // The main window with the editor open on the licence.
    void open_main_window() {
        ASSERT_TRUE(build_main_window(ui));
        build_menus(ui);
        refresh_all_licenses(ui);
        state.current_record_id = 1;
        load_license_form(ui, 1);
        show_editor(ui, true);
    }

    // Checks one open window, then records whether every non-popover control still sits exactly at
    // the rectangle the program gave it. Entries are keyed by name, so the map ends with one entry
    // per window looked at.
    void look_at(int window, const std::string& name) {
        ASSERT_TRUE(real.window_open(window)) << name;
        check_controls(real, window, name, found);
        check_text(found, name + " title", QString::fromStdString(window_title(real, window)));
        // Starts true; any control that moved makes it false.
        given_places_kept[name] = true;
        for (int id : control_ids(real, window)) {
            if (geometry(real, id) != given_rect(real, id) && kind(real, id) != ControlKind::popover)
                given_places_kept[name] = false;
        }
    }

    // Opens every window over the main window and looks at each while it waits for the user.
    void walk() {
        open_main_window();
        look_at(window_ids::MainWindow, "main window");
        for (const std::string& title : menu_titles(real))
            check_text(found, "menu title", QString::fromStdString(title));
        // Probes menu numbers 0 to 63. The text before a tab is the item's label, the rest its
        // shortcut, and only the label is checked.
        for (int menu = 0; menu < 64; ++menu) {
            for (const MenuEntry& entry : menu_entries(real, menu)) {
                if (!entry.separator)
                    check_text(found,
                               "menu " + std::to_string(menu) + " item " + std::to_string(entry.command),
                               QString::fromStdString(entry.text.substr(0, entry.text.find('\t'))));
            }
        }
        // Queues one step that looks at the window and closes it, then shows the window, which
        // blocks until it closes. Clearing the queue afterwards keeps a step left unrun from
        // firing at some later wait.
        const auto modal = [this](int window, const std::string& name, const std::function<void()>& show,
                                  std::function<void()> close) {
            controls.at_wait.push_back([this, window, name, close] {
                look_at(window, name);
                close();
            });
            show();
            EXPECT_FALSE(real.window_open(window)) << name;
            controls.at_wait.clear();
        };
        const auto closed_by_user = [this](int window) {
            return [this, window] { user_close(real, window); };
        };
        // The renew window needs a current licence, so licence 1 is selected.
        state.current_record_id = 1;
        modal(
            window_ids::RenewWindow, "renew window", [this] { show_renew_window(ui); },
            closed_by_user(window_ids::RenewWindow));
        modal(
            window_ids::CurrenciesWindow, "currencies window", [this] { show_currencies(ui); },
            closed_by_user(window_ids::CurrenciesWindow));
        modal(
            window_ids::MergeConflictsWindow, "merge conflicts window",
            [this] { show_merge_conflicts_window(ui); }, closed_by_user(window_ids::MergeConflictsWindow));
        modal(
            window_ids::SpendingWindow, "spending window", [this] { show_spending(ui); },
            closed_by_user(window_ids::SpendingWindow));
        modal(
            window_ids::SyncFolderWindow, "sync folder window", [this] { show_sync_folder_window(ui, sync); },
            closed_by_user(window_ids::SyncFolderWindow));
        // The analytics window is closed through its close button instead of the window's close
        // box.
        modal(
            window_ids::AnalyticsWindow, "analytics window", [this] { show_analytics(ui); },
            [this] { user_click(real, ids::AnalyticsCloseButton); });
        // These two report windows do not block, so each is looked at right after it is shown. The
        // expired one is closed before the expiring one opens; the expiring and main windows are
        // closed in TearDown.
        state.expired_report_requested = true;
        show_expired_licenses(ui);
        look_at(window_ids::ExpiredLicensesWindow, "expired licences window");
        real.close_window(window_ids::ExpiredLicensesWindow);
        show_expiring_licenses(ui);
        look_at(window_ids::ExpiringLicensesWindow, "expiring licences window");
    }

    QtControls real;
    ScriptedControls controls{real};
    FakePlatform fake;
    ReportDatabase db;
    AppState state;
    UiContext ui{controls, fake.platform(), state, {}};
    NoKeyring keyring;
    // A worker whose callback does nothing; it exists only so sync can be built.
    SyncWorker worker{[] {}};
    SyncSession sync{.keyring = keyring, .worker = worker};
    Findings found;
    std::map<std::string, bool> given_places_kept;
};

// Under the pseudo-translation, all three kinds of finding must be empty.
TEST_F(TranslatedWindows, EveryTextIsCataloguedShowsWholeAndNoControlsCoverEachOther) {
    use_language("qps");
    ASSERT_TRUE(translation_active());
    walk();
    // Nine windows are looked at: main, renew, currencies, merge conflicts, spending, sync folder,
    // analytics, expired and expiring.
    EXPECT_EQ(given_places_kept.size(), 9u);
    EXPECT_TRUE(found.clipped.empty()) << "texts that do not show whole:" << listed(found.clipped);
    EXPECT_TRUE(found.overlapping.empty()) << "controls that cover each other:" << listed(found.overlapping);
    EXPECT_TRUE(found.uncatalogued.empty())
        << found.uncatalogued.size() << " texts not from the catalogue:" << listed(found.uncatalogued);
}

// German, the language that ships: every text whole and nothing covered, in every window.
TEST_F(TranslatedWindows, InGermanEveryTextShowsWholeAndNoControlsCoverEachOther) {
    use_language("de");
    ASSERT_TRUE(translation_active());
    // Confirms the German catalogue is loaded, not merely some translation.
    ASSERT_STREQ(tr("Currencies"), "Währungen");
    walk();
    EXPECT_EQ(given_places_kept.size(), 9u);
    // Only clipped texts and overlaps are asserted here; uncatalogued texts are collected but not
    // checked.
    EXPECT_TRUE(found.clipped.empty()) << "texts that do not show whole:" << listed(found.clipped);
    EXPECT_TRUE(found.overlapping.empty()) << "controls that cover each other:" << listed(found.overlapping);
}

// Without a translation, no window may move any control from the place the program gave it.
TEST_F(TranslatedWindows, UnderEnglishEveryControlKeepsTheProgramsPlace) {
    use_language("");
    ASSERT_FALSE(translation_active());
    walk();
    ASSERT_EQ(given_places_kept.size(), 9u);
    for (const auto& [name, kept] : given_places_kept)
        EXPECT_TRUE(kept) << name;
}

} // namespace
} // namespace tessaroll::testing
