/*
 * Holds one file dialog's state (mode, filter, default extension, file name, 1-based filter index)
 * and runs it through a Dialogs object. The filter comes as alternating description and pattern
 * parts split by '|', which qtFilters turns into Qt name filters. execute builds a
 * FileDialogRequest from the state and, only on acceptance, stores the chosen path and filter
 * index, so the next run starts from them.
 */
#include "ui/file_dialog.h"

#include "ui/dialogs.h"

#include <QRegularExpression>

namespace kwerda {

FileDialog::FileDialog(Mode mode, const QString& objectName, const QString& filter,
                       const QString& defaultExt, QObject* parent)
    : QObject(parent), mode_(mode), filter_(filter), defaultExt_(defaultExt) {
    setObjectName(objectName);
}

QStringList FileDialog::qtFilters(const QString& filter) {
    // Strips a parenthesised list at the end of a description, as the patterns are added again
    // below.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs and a trailing odd part is dropped: "Text
    // (*.txt)|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            patterns << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
        }
        // An empty pattern part still gives "*", so every entry matches some file.
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << description.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out;
}

bool FileDialog::execute(Dialogs& dialogs, QWidget* parent) {
    FileDialogRequest request;
    request.mode = mode_ == Save ? FileDialogRequest::Save : FileDialogRequest::Open;
    request.filters = qtFilters(filter_);
    // filterIndex_ is 1-based, the request's index 0-based; 0 becomes -1, which QtDialogs clamps
    // to the first entry.
    request.filterIndex = filterIndex_ - 1;
    request.defaultSuffix = defaultExt_;
    request.suffixFollowsFilter = extensionFollowsFilter;
    request.initialPath = fileName_;
    request.overwritePrompt = overwritePrompt;
    const auto answer = mode_ == Save ? dialogs.getSaveFileName(parent, request)
                                      : dialogs.getOpenFileName(parent, request);
    // On cancel fileName_ and filterIndex_ stay as they were.
    if (!answer)
        return false;
    fileName_ = answer->path;
    filterIndex_ = answer->filterIndex + 1;
    return true;
}

} // namespace kwerda
