#pragma once
// The sound that marks the end of a search: the desktop's information sound or a wave
// file, played asynchronously. No sound device, or no sound system at all, is no error.
#include <QString>

namespace kwerda {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays a sound of the desktop's sound theme by event name ("dialog-information").
    virtual void playEvent(const QString& eventId) = 0;
    // Plays a wave file once; returns at once.
    virtual void playFile(const QString& path) = 0;
};

// The desktop's event sounds through libcanberra (silent when the program was built
// without it or no sound device answers). A file that does not exist or cannot be
// read gives the desktop's default sound ("bell"), so that the end of a search is
// still heard.
class DesktopSoundPlayer : public SoundPlayer {
public:
    DesktopSoundPlayer();
    ~DesktopSoundPlayer() override;
    DesktopSoundPlayer(const DesktopSoundPlayer&) = delete;
    DesktopSoundPlayer& operator=(const DesktopSoundPlayer&) = delete;

    void playEvent(const QString& eventId) override;
    void playFile(const QString& path) override;

private:
    struct Context;
    Context* context_;
};

// The event names used.
inline constexpr const char* kInformationSound = "dialog-information";
inline constexpr const char* kDefaultSound = "bell";

// The end-of-search sound from the options:
//   play off                        -> nothing
//   play on, default sound on       -> the information sound
//   play on, default off, no file   -> nothing
//   play on, default off, a file    -> the file
void PlayEndOfSearchSound(SoundPlayer& player, bool play, bool defaultSound,
                          const QString& soundFile);

} // namespace kwerda
