/*
 * Implements the dialogs through Qt. The open and save file dialogs share one helper that builds a
 * QFileDialog from a FileDialogRequest after the mode is forced; the colour and folder choices and
 * the message boxes wrap Qt's own; confirmDiff builds a dialog with a DiffView between the text
 * and OK and Cancel buttons. Each dialog runs modally, and a cancel yields nothing, an empty path,
 * Cancel or false.
 */
#include "ui/dialogs.h"

#include "ui/diff_view.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QRegularExpression>

namespace kwerda {

QString suffixOfFilter(const QString& filter) {
    // Compiled once. Only "*." followed by a name without dots, blanks or wildcards, ended by a
    // blank, ';' or ')', matches: "Text (*.txt *.log)" gives "txt"; "(*.*)", "(*)" and
    // "(*.tar.gz)" give "".
    static const QRegularExpression pattern(QStringLiteral("\\(\\s*\\*\\.([^\\s;*?.)]+)[\\s;)]"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {

std::optional<FileDialogAnswer> runFileDialog(QWidget* parent, const FileDialogRequest& r) {
    QFileDialog dialog(parent, r.title);
    // Save accepts any name, existing or not; open accepts only an existing file.
    const bool save = r.mode == FileDialogRequest::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // DontConfirmOverwrite is the inverse of overwritePrompt and only matters when saving.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
    if (!r.filters.isEmpty()) {
        dialog.setNameFilters(r.filters);
        // An index out of range is clamped: -1 selects the first entry, 7 with three filters the
        // third.
        const int index = qBound(0, r.filterIndex, int(r.filters.size()) - 1);
        dialog.selectNameFilter(r.filters[index]);
    }
    QString suffix = r.defaultSuffix;
    // With suffixFollowsFilter the request's defaultSuffix is replaced, even by "" when the
    // selected filter gives none, as "(*)" does.
    if (r.suffixFollowsFilter && !r.filters.isEmpty())
        suffix = suffixOfFilter(dialog.selectedNameFilter());
    dialog.setDefaultSuffix(suffix);
    if (r.suffixFollowsFilter) {
        // Each filter choice while the dialog is open resets the suffix; the dialog is the
        // connection's context, so the connection ends with it.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& f) { dialog.setDefaultSuffix(suffixOfFilter(f)); });
    }
    // A folder opens the dialog in it; anything else, a file not yet there included, is
    // preselected as the file name.
    if (!r.initialPath.isEmpty()) {
        const QFileInfo info(r.initialPath);
        if (info.isDir())
            dialog.setDirectory(r.initialPath);
        else
            dialog.selectFile(r.initialPath);
    }
    // A cancel and an acceptance with no file both give nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FileDialogAnswer answer;
    answer.path = dialog.selectedFiles().constFirst();
    // indexOf gives -1 when the selected filter is not among r.filters, for instance when none
    // were given; max turns that into 0.
    answer.filterIndex = std::max<qsizetype>(0, r.filters.indexOf(dialog.selectedNameFilter()));
    return answer;
}

} // namespace

std::optional<FileDialogAnswer> QtDialogs::getOpenFileName(QWidget* parent,
                                                           const FileDialogRequest& request) {
    // A copy, so the caller's request keeps its own mode.
    FileDialogRequest r = request;
    r.mode = FileDialogRequest::Open;
    return runFileDialog(parent, r);
}

std::optional<FileDialogAnswer> QtDialogs::getSaveFileName(QWidget* parent,
                                                           const FileDialogRequest& request) {
    FileDialogRequest r = request;
    r.mode = FileDialogRequest::Save;
    return runFileDialog(parent, r);
}

std::optional<QColor> QtDialogs::getColor(QWidget* parent, const QColor& initial) {
    QColorDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

QString QtDialogs::getExistingDirectory(QWidget* parent, const QString& title,
                                        const QString& startFolder) {
    // Qt's static helper already returns an empty string on cancel.
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

SaveChoice QtDialogs::askSaveChanges(QWidget* parent, const QString& title, const QString& text) {
    // Save is the default button; any answer other than Save or Discard, such as closing the box,
    // maps to Cancel.
    const auto answer = QMessageBox::warning(parent, title, text,
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                             QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return SaveChoice::Save;
    if (answer == QMessageBox::Discard)
        return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    // No is the default button, so Enter alone answers No.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool QtDialogs::confirmDiff(QWidget* parent, const QString& title, const QString& text, const QString& diff) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    // The widgets are made without a parent; the layout hands them to the dialog, so all go with
    // it when this function returns.
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    auto* view = new DiffView;
    view->setDiff(diff);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    // Stretch 1 gives the diff all the extra height; the label and the buttons keep their natural
    // size.
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
    dialog.resize(900, 600);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kwerda
