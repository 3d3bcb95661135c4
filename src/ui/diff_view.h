#pragma once
// A unified diff shown coloured: removed lines red, added lines green, hunk headers
// blue, file headers bold. The text stays as it is (the "+" and "-" marks too), so it
// reads the same without colour and through assistive technology.
#include <QPlainTextEdit>

namespace kwerda {

class DiffView : public QPlainTextEdit {
    Q_OBJECT
public:
    enum class LineKind { Context, Removed, Added, Hunk, FileHeader, Note };
    // The kind of one line of a unified diff.
    static LineKind kindOf(QStringView line);

    explicit DiffView(QWidget* parent = nullptr);
    void setDiff(const QString& diff);
};

} // namespace kwerda
