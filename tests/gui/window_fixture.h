#pragma once
// A main window over a program folder of its own (a temporary folder), with dialogs
// answered by the test and no sound; and whole-file reads and writes for its files.
#include "app/main_window.h"
#include "fake_dialogs.h"
#include "ui/sound.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace kwerda::test {

class SilentSound : public SoundPlayer {
public:
    void playEvent(const QString&) override {}
    void playFile(const QString&) override {}
};

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Writes the bytes as the whole file; false when that fails.
[[nodiscard]] inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

struct WindowFixture {
    QTemporaryDir home;
    FakeDialogs dialogs;
    SilentSound sound;
    std::unique_ptr<TGlowna> window;
    // A file of the program folder.
    QString path(const QString& name) const { return QDir(home.path()).filePath(name); }
    TGlowna& make() {
        window = std::make_unique<TGlowna>(home.path(), &dialogs, &sound);
        return *window;
    }
};

// Shows the page in the window at its current size and checks that every caption on
// it is shown whole and inside the page.
inline void VerifyNoCaptionCut(TGlowna& w, int page) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ZSzukajWPlikachClick(page);
    QApplication::processEvents();
    QWidget* current = w.Strony->currentWidget();
    for (QWidget* child : current->findChildren<QWidget*>()) {
        const bool captioned = qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child);
        if (!child->isVisible() || !captioned)
            continue;
        QVERIFY2(child->sizeHint().width() <= child->width(),
                 qPrintable(QStringLiteral("%1 is cut: %2 of %3 pixels")
                                .arg(child->objectName())
                                .arg(child->width())
                                .arg(child->sizeHint().width())));
        const QRect r(child->mapTo(current, QPoint(0, 0)), child->size());
        QVERIFY2(current->rect().contains(r), qPrintable(child->objectName()));
    }
}

} // namespace kwerda::test
