#pragma once
// Small builders shared by the pages: every control gets its name (objectName), its
// built-in caption and its hint in one call.
#include <QIcon>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace kwerda {
class TQeHistoryComboBox;
}

namespace kwerda::parts {

QLabel* label(const char* name, const QString& text, QWidget* parent = nullptr);
QCheckBox* checkBox(const char* name, const QString& text, bool checked,
                    QWidget* parent = nullptr);
QPushButton* button(const char* name, const QString& text, const QString& hint = QString(),
                    QWidget* parent = nullptr);
// A flat button showing an icon only.
QToolButton* flatButton(const char* name, const QIcon& icon, const QString& hint,
                        QWidget* parent = nullptr);
// A flat button that stays down until clicked again.
QToolButton* toggleButton(const char* name, const QIcon& icon, const QString& hint,
                          bool down, QWidget* parent = nullptr);
kwerda::TQeHistoryComboBox* historyBox(const char* name, QWidget* parent = nullptr);
// The expression field: several lines, no wrapping, two lines high; Tab leaves it.
QPlainTextEdit* expressionMemo(const char* name, QWidget* parent = nullptr);
// The selection keeps its colours while the control has no focus.
void keepSelectionVisible(QWidget* control);
QFrame* horizontalLine(const char* name, QWidget* parent = nullptr);
QFrame* verticalLine(const char* name, QWidget* parent = nullptr);

// A section title that sits on a horizontal dividing line, centred over it: returns
// the row (line and title in one cell); *title receives the title label.
QWidget* titledLine(const char* titleName, const QString& text, const char* lineName,
                    QLabel** title, QWidget* parent = nullptr);

// Icons drawn by the program, so that they look the same on every desktop.
QIcon browseIcon();      // "...": choose a folder or a file
QIcon subfoldersIcon();  // a folder with folders below it
QIcon replaceIcon();     // a to b
QIcon applyIcon();       // a tick
QIcon ignoreFilesIcon(); // a folder crossed out: what ignore files name is left out
QIcon hiddenIcon();      // a dot before a faint folder: names beginning with "."

} // namespace kwerda::parts
