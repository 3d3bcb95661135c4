#pragma once
// A sound player that plays nothing and keeps what it was asked to play, in order.
#include "ui/sound.h"

#include <QStringList>

namespace kwerda::test {

class RecordingSound : public SoundPlayer {
public:
    QStringList played;
    void playEvent(const QString& id) override { played << id; }
    void playFile(const QString& path) override { played << path; }
};

} // namespace kwerda::test
