// What screen readers are told about the controls: names, tooltips and the labels beside them.

#include "base/translation.h"
#include "platform/qt/qt_controls_state.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <vector>

namespace tessaroll {

namespace {

constexpr const char* named_property = "tessaroll_named";

// Qt names a pop-up by its current entry on Linux, leaving the label to a relation that not every
// screen reader follows. A pop-up the control layer named says its name, its entry as its value,
// and opens its list as the stock one does.
class NamedPopup final : public QAccessibleWidget {
  public:
    explicit NamedPopup(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? box()->currentText() : QAccessibleWidget::text(kind);
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> all = children();
        return index >= 0 && index < int(all.size())
                   ? QAccessible::queryAccessibleInterface(all[std::size_t(index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QWidget*> all = children();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (child && child->object() == all[i])
                return int(i);
        }
        return -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
    }

  private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    std::vector<QWidget*> children() const {
        std::vector<QWidget*> all;
        if (box()->isEditable())
            all.push_back(box()->lineEdit());
        all.push_back(box()->view());
        return all;
    }
};

QAccessibleInterface* named_popup_factory(const QString& class_name, QObject* object) {
    auto* box = qobject_cast<QComboBox*>(object);
    if (class_name != QLatin1String("QComboBox") || !box || !box->property(named_property).toBool())
        return nullptr;
    return new NamedPopup(box);
}

// A label's text as one line: "Notes\n(1024 chars)" is read as "Notes (1024 chars)".
QString spoken(const std::string& text) {
    return display_text(text).simplified();
}

// NAME on the control and on the parts of it a user reaches: a combo box's text and list, the
// search field's clear button.
void set_name(const ControlEntry& entry, const QString& name) {
    entry.widget->setAccessibleName(name);
    if (auto* box = qobject_cast<QComboBox*>(entry.widget)) {
        box->view()->setAccessibleName(name);
        if (box->lineEdit())
            box->lineEdit()->setAccessibleName(name);
    }
    if (entry.def.kind == ControlKind::search_field) {
        for (QToolButton* clear : entry.widget->findChildren<QToolButton*>())
            clear->setAccessibleName(
                // TRANSLATORS: the button that empties a search field; %1 is the field's name.
                QString::fromUtf8(fill(tessaroll::tr("Clear %1"), {name.toStdString()})));
    }
}

} // namespace

void name_control(QtControlsState& state, ControlEntry& entry) {
    static const bool installed = [] {
        QAccessible::installFactory(named_popup_factory);
        return true;
    }();
    (void)installed;
    const ControlSpec& def = entry.def;
    QWidget* widget = entry.widget;
    if (def.kind == ControlKind::popup || def.kind == ControlKind::combo)
        widget->setProperty(named_property, !def.name.empty() || def.label != 0);
    if (!def.name.empty())
        set_name(entry, to_qstring(def.name));
    if (def.kind == ControlKind::push_button && !def.name.empty() && (def.image_only || def.name != def.text))
        widget->setToolTip(to_qstring(def.name));
    if (const ControlEntry* label = state.control(def.label);
        label && label->def.kind == ControlKind::label) {
        // The relation lets a screen reader find the label from the control and back; the name is
        // set as well, since a pop-up would otherwise be named by its current entry.
        static_cast<QLabel*>(label->widget)->setBuddy(widget);
        if (def.name.empty())
            set_name(entry, spoken(label->def.text));
    }
    if (def.kind == ControlKind::masked_field)
        describe_masking(static_cast<QLineEdit*>(widget));
}

void label_changed(QtControlsState& state, int label) {
    const ControlEntry* entry = state.control(label);
    if (!entry)
        return;
    for (auto& [id, control] : state.controls) {
        if (control.def.label == label && control.def.name.empty())
            set_name(control, spoken(entry->def.text));
    }
}

void describe_masking(QLineEdit* edit) {
    edit->setAccessibleDescription(edit->echoMode() == QLineEdit::Normal ? QString()
                                                                         : QStringLiteral("hidden"));
}

} // namespace tessaroll
