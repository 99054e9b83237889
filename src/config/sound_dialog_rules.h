#pragma once
// The sound dialog's rules, apart from its widgets: what the dialog shows when it opens in
// each of its two modes, which radio button shows "Choose a sound", the sound choice its radio
// buttons stand for, and whether a chosen file can be stored in a 255-byte path field.

#include <functional>
#include <string>

namespace moravin {

class ImageRecord;
class QueueHeader;

// SoundDialogMode: what the dialog edits.
inline constexpr int kSoundDialogDefault = 1;   // the queue's default sound
inline constexpr int kSoundDialogPictures = 2;  // the sound choice of the selected pictures

inline constexpr const char* kSoundFormCaption = "Sound Options";
inline constexpr const char* kNoSoundFileText = "(None)";
inline constexpr const char* kChooseSoundTitle = "Choose a Sound File";
// The design's filter, with ".midi", which plays as MIDI too.
inline constexpr const char* kSoundFilter =
    "Sound Files|*WAV;*.MID;*.MIDI;*.RMI|Windows WAV|*.WAV|MIDI|*.MID;*.MIDI;*.RMI";
inline constexpr const char* kDefaultSoundHelpTopic = "infdefsounds";
inline constexpr const char* kPictureSoundHelpTopic = "infimgsounds";
inline constexpr int kSoundPathCapacity = 255;
inline constexpr const char* kSoundPathTooLongTail =
    " cannot be used as a sound: its full path is longer than the 255 bytes a queue can hold "
    "for it.";

// Whether a path names a sound file that can be played: an existing regular file.
using SoundFileCheck = std::function<bool(const std::string& path)>;

// What the dialog shows when it opens (FormCreate). Tags of the radio buttons: 0 "Use the
// default sound", 1 "Don't use a sound", 2 "Use a different sound...".
struct SoundFormView {
    bool closeAtOnce = false;  // the pictures' mode with no picture selected
    bool label10Shown = true;  // the default sound's explanation (mode 1)
    bool label11Shown = true;  // the selected pictures' explanation (mode 2)
    bool option12Shown = true;
    bool label21Shown = true;
    int checkedTag = 0;
    bool command1Shown = false;
    std::string label20;          // the default sound's file name, or "(None)"
    std::string label21;          // ChosenSoundFile's file name, "(None)", or empty
    std::string chosenSoundFile;  // ChosenSoundFile: the selected picture's own sound
    bool operator==(const SoundFormView&) const = default;
};

// selectedCount: the selected lines; firstRecord: the first selected line's record when it
// could be read (null otherwise, or when none is selected).
SoundFormView SoundFormStart(int mode, const QueueHeader& header, int selectedCount,
                             const ImageRecord* firstRecord, const SoundFileCheck& isSoundFile);

// The file name part of a sound path when it names a sound file, else "(None)".
std::string SoundLabelText(const std::string& path, const SoundFileCheck& isSoundFile);

// "Choose a sound" after a click on the radio button with this tag: the default sound shows it
// in mode 1 (where it chooses the default) and hides it in mode 2; "Don't use a sound" hides
// it; "Use a different sound..." shows it.
bool ChooseButtonShown(int mode, int tag);

// The record's SoundChoice for the checked radio button's tag: 0 default, 1 none, 2 own.
int SoundChoiceForTag(int tag);

// A path the header's DefaultSoundFile and a record's SoundFile can hold whole. A longer one is
// refused: cut to 255 bytes it would name another file, or none.
bool SoundPathFits(const std::string& path);

}  // namespace moravin
