#pragma once

// The operations the Shares page's player controls need of an external media player. Each
// binding puts one kind of player behind them; the player module picks the binding.
//
// Volume runs from 0 to 255 and panning from -127 (full left) to 127 (full right). PlayFile and
// AddFile take a file the player reads: an audio file or a playlist.

#include <QString>

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // For the status bar: which player this is.
    virtual QString description() const = 0;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Previous() = 0;
    virtual void Next() = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SetPanning(int panning) = 0;
    // Replaces what the player plays with the file and plays it.
    virtual void PlayFile(const QString& path) = 0;
    // Appends the file to the player's playlist.
    virtual void AddFile(const QString& path) = 0;
};
