#pragma once
// An editable combo box whose item list is a history: the most recent entry first,
// at most ten entries kept as new ones arrive. Typing offers the entries that begin
// with the typed text in a list under the box; the text changes only when the user
// picks one of them.
#include <QComboBox>

namespace kwerda {

class TQeHistoryComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int MaxEntries = 10;

    explicit TQeHistoryComboBox(QWidget* parent = nullptr);

    // Whether entries are compared with letter case counting. Off by default (an entry
    // typed in another case moves the stored one up); on, "Foo" and "foo" are two
    // entries and the typed text is never swapped for another spelling.
    bool caseSensitive() const { return caseSensitive_; }
    // The completion of typed text follows the same rule.
    void setCaseSensitive(bool on);

    // Puts the box's text at the top of the history: an entry equal to it (letter case
    // ignored) moves to index 0 keeping its stored spelling, otherwise the text is
    // inserted there. When the list then holds more than ten entries, only the
    // eleventh is dropped, so a longer list loaded from a file shrinks one entry per
    // call. Finally the entry at index 0 is selected and becomes the text. An empty
    // text changes nothing.
    Q_INVOKABLE void AddCurrentToHistory();

signals:
    // The box lost the keyboard focus to another control (not to its own drop-down
    // list): the moment the window adds the text to the history.
    void Exit();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool caseSensitive_ = false;
};

} // namespace kwerda
