#pragma once
// A main window over a program folder of its own (a temporary folder), with dialogs
// answered by the test and no sound; and whole-file reads and writes for its files.
#include "app/main_window.h"
#include "fake_dialogs.h"
#include "ui/sound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

} // namespace kwerda::test
