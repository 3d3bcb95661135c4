/*
 * Plays end-of-search sounds through libcanberra when built with KWERDA_HAVE_CANBERRA; without it
 * the Context is empty and the play calls make no sound. DesktopSoundPlayer owns its Context,
 * whose libcanberra context is made by the first play call and destroyed with the player, and both
 * play methods go through it. playFile turns a path that is not a readable regular file into the
 * default event sound. PlayEndOfSearchSound chooses from the options between the information
 * event, the given file or silence.
 */
#include "ui/sound.h"

#include <QFileInfo>

#ifdef KWERDA_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace kwerda {

struct DesktopSoundPlayer::Context {
#ifdef KWERDA_HAVE_CANBERRA
    ca_context* ca = nullptr;
    // tried is set before the attempt, so a failed ca_context_create is tried only once and ca
    // stays null, which makes every later play do nothing.
    bool tried = false;

    // Made on the first sound, so that a program that never plays one never talks
    // to the sound system.
    ca_context* get() {
        if (!tried) {
            tried = true;
            if (ca_context_create(&ca) != CA_SUCCESS) {
                ca = nullptr;
            } else {
                ca_context_change_props(ca, CA_PROP_APPLICATION_NAME, "Kwerda",
                                        CA_PROP_APPLICATION_ID, "kwerda", nullptr);
            }
        }
        return ca;
    }
    ~Context() {
        if (ca)
            ca_context_destroy(ca);
    }
#endif
};

DesktopSoundPlayer::DesktopSoundPlayer() : context_(new Context) {}

DesktopSoundPlayer::~DesktopSoundPlayer() {
    delete context_;
}

void DesktopSoundPlayer::playEvent(const QString& eventId) {
#ifdef KWERDA_HAVE_CANBERRA
    if (ca_context* ca = context_->get()) {
        const QByteArray id = eventId.toUtf8();
        // Asynchronous; a missing device or theme only makes it fail, which is no error.
        ca_context_play(ca, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
    }
#else
    Q_UNUSED(eventId);
#endif
}

void DesktopSoundPlayer::playFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        playEvent(QString::fromLatin1(kDefaultSound));
        return;
    }
#ifdef KWERDA_HAVE_CANBERRA
    if (ca_context* ca = context_->get()) {
        const QByteArray file = QFile::encodeName(info.absoluteFilePath());
        ca_context_play(ca, 0, CA_PROP_MEDIA_FILENAME, file.constData(),
                        CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
    }
#endif
}

void PlayEndOfSearchSound(SoundPlayer& player, bool play, bool defaultSound,
                          const QString& soundFile) {
    if (!play)
        return;
    if (defaultSound) {
        player.playEvent(QString::fromLatin1(kInformationSound));
        return;
    }
    if (!soundFile.isEmpty())
        player.playFile(soundFile);
}

} // namespace kwerda
