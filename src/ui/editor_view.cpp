/*
 * Shows or hides every editor control as one block and keeps the empty-state hint in step with the
 * app state. show_editor walks the fixed list from editor_control_ids, then reads
 * current_record_id and record_ids to decide on the hint and the guide button.
 */
#include "ui/editor_view.h"

#include "ui/main_window_ids.h"

namespace tessaroll {

const std::vector<int>& editor_control_ids() {
    // Built on the first call and kept for the program's life; the date picker comes last because
    // it is created in the main window itself, outside the editor frame.
    static const std::vector<int> list = {
        ids::AppNameLabel,      ids::AppNameField,      ids::PublisherLabel,       ids::PublisherCombo,
        ids::CategoryLabel,     ids::CategoryPopup,     ids::AppVersionLabel,      ids::AppVersionField,
        ids::AppTypeLabel,      ids::AppTypePopup,      ids::LicenseOwnerLabel,    ids::LicenseOwnerField,
        ids::CopyOwnerButton,   ids::LicenseKeyLabel,   ids::LicenseKeyField,      ids::CopyKeyButton,
        ids::LicenseTypeLabel,  ids::LicenseTypePopup,  ids::LicenseIntervalLabel, ids::LicenseIntervalPopup,
        ids::ExpirationLabel,   ids::CalendarCheck,     ids::WebLinkLabel,         ids::WebLinkField,
        ids::OpenLinkButton,    ids::PriceLabel,        ids::PriceField,           ids::CurrencyLabel,
        ids::CurrencyPopup,     ids::RenewalsButton,    ids::PlatformLabel,        ids::PlatformPopup,
        ids::ArchitectureLabel, ids::ArchitecturePopup, ids::MinOSLabel,           ids::MinOSField,
        ids::NotesLabel,        ids::NotesEditor,       ids::AttachmentLabel,      ids::AttachButton,
        ids::DetachButton,      ids::DownloadButton,    ids::SaveChangesButton,    ids::ShortcutsHelpButton,
        ids::ExpiryDatePicker,
    };
    return list;
}

void show_editor(UiContext& ui, bool visible) {
    for (int id : editor_control_ids())
        ui.controls.set_visible(id, visible);
    // The hint depends on the state, not on VISIBLE: a current record id of -1 shows the hint even
    // while the editor is being shown.
    const bool has_current = ui.state.current_record_id >= 0 && !ui.state.record_ids.empty();
    ui.controls.set_visible(ids::EmptyStateText, !has_current);
    ui.controls.set_visible(ids::UserGuideButton, !has_current);
}

} // namespace tessaroll
