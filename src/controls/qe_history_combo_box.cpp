#include "controls/qe_history_combo_box.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>

namespace kwerda {

TQeHistoryComboBox::TQeHistoryComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Enter must not add entries on its own: the history grows only through
    // AddCurrentToHistory, when the box is left.
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    // History entries are offered in a list under the box and go into it only when
    // picked. Completing inline would extend the typed text with the rest of an entry
    // ("proj" becoming "proj-old"), and a run would then search or rewrite a folder
    // nobody typed.
    if (QCompleter* c = completer())
        c->setCompletionMode(QCompleter::PopupCompletion);
}

void TQeHistoryComboBox::setCaseSensitive(bool on) {
    caseSensitive_ = on;
    if (QCompleter* c = completer())
        c->setCaseSensitivity(on ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TQeHistoryComboBox::AddCurrentToHistory() {
    const QString text = currentText();
    if (text.isEmpty())
        return;
    // MatchFixedString: the whole entry; letter case ignored unless it counts.
    Qt::MatchFlags flags = Qt::MatchFixedString;
    if (caseSensitive_)
        flags |= Qt::MatchCaseSensitive;
    const int found = findText(text, flags);
    if (found < 0) {
        insertItem(0, text);
    } else if (found > 0) {
        const QString stored = itemText(found);
        removeItem(found);
        insertItem(0, stored);
    }
    if (count() > MaxEntries)
        removeItem(MaxEntries);
    setCurrentIndex(0);
    setEditText(itemText(0));
}

void TQeHistoryComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        emit Exit();
}

} // namespace kwerda
