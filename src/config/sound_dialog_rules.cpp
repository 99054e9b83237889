/*
 * Decides, without touching a widget, what the sound dialog shows and what its radio buttons mean.
 * SoundFormStart fills a view from the header and, for a single picture, from its record; the file
 * check is passed in, so nothing here opens a file itself. The sound choice constants double as
 * radio button tags.
 */
#include "config/sound_dialog_rules.h"

#include "queue/image_record.h"
#include "queue/paths.h"
#include "queue/queue_header.h"

namespace moravin {

std::string SoundLabelText(const std::string& path, const SoundFileCheck& isSoundFile) {
    if (path.empty() || !isSoundFile(path)) return kNoSoundFileText;
    return SplitPath(path).FileName;
}

SoundFormView SoundFormStart(int mode, const QueueHeader& header, int selectedCount,
                             const ImageRecord* firstRecord, const SoundFileCheck& isSoundFile) {
    SoundFormView view;
    view.label20 = SoundLabelText(TrimPathText(header.DefaultSoundFile()), isSoundFile);
    if (mode != kSoundDialogPictures) {
        view.label11Shown = false;
        view.option12Shown = false;
        view.label21Shown = false;
        const bool off = header.DefaultSoundOff() == 1;
        view.checkedTag = off ? SoundNone : SoundDefault;
        view.command1Shown = !off;
        return view;
    }
    view.label10Shown = false;
    // With several pictures no record is consulted: the default is checked, and label21 and
    // chosenSoundFile stay empty.
    if (selectedCount >= 2) {
        view.checkedTag = SoundDefault;
        return view;
    }
    if (selectedCount < 1) {
        view.closeAtOnce = true;
        return view;
    }
    // A record that could not be read shows as one with the default sound and no file of its own.
    const int choice = firstRecord ? firstRecord->SoundChoice() : SoundDefault;
    // A stored value that is neither none nor own counts as the default.
    view.checkedTag =
        choice == SoundNone ? SoundNone : (choice == SoundOwn ? SoundOwn : SoundDefault);
    view.command1Shown = view.checkedTag == SoundOwn;
    const std::string own = firstRecord ? firstRecord->SoundFile() : std::string();
    // The picture's own file is shown even while another choice is checked, so it is still there
    // if the user switches to it.
    if (!own.empty() && isSoundFile(own)) {
        view.chosenSoundFile = own;
        view.label21 = SplitPath(own).FileName;
    } else {
        view.label21 = kNoSoundFileText;
    }
    return view;
}

bool ChooseButtonShown(int mode, int tag) {
    if (tag == 0) return mode == kSoundDialogDefault;
    return tag == 2;
}

int SoundChoiceForTag(int tag) {
    if (tag == 0) return SoundDefault;
    if (tag == 1) return SoundNone;
    return SoundOwn;
}

bool SoundPathFits(const std::string& path) {
    return path.size() <= std::size_t(kSoundPathCapacity);
}

}  // namespace moravin
