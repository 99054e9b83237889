// The sound dialog's rules: what it shows when it opens in each mode, the "Choose a sound"
// rule of its radio buttons, the choice they stand for, the path limit and its file filter.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

#include "config/file_dialog_rules.h"
#include "config/sound_dialog_rules.h"
#include "queue/image_record.h"
#include "queue/queue_header.h"

using namespace moravin;

namespace {

const std::set<std::string> kThere{"/sounds/bell.wav", "/sounds/tune.mid"};
bool there(const std::string& path) {
    return kThere.count(path) > 0;
}

QueueHeader headerWith(const std::string& sound, int off) {
    QueueHeader h;
    h.SetDefaultSoundFile(sound);
    h.SetDefaultSoundOff(off);
    return h;
}

ImageRecord recordWith(int choice, const std::string& sound) {
    ImageRecord r;
    r.SetSoundChoice(choice);
    r.SetSoundFile(sound);
    return r;
}

}  // namespace

TEST(SoundFormStart, DefaultModeShowsTheDefaultSoundAndItsSwitch) {
    // On: the default sound checked with its chooser; off: "Don't use a sound", no chooser.
    // The name beside the default shows whether or not the default is switched off.
    SoundFormView on =
        SoundFormStart(kSoundDialogDefault, headerWith("/sounds/bell.wav", 0), 3, nullptr, there);
    SoundFormView expected;
    expected.label11Shown = false;
    expected.option12Shown = false;
    expected.label21Shown = false;
    expected.checkedTag = 0;
    expected.command1Shown = true;
    expected.label20 = "bell.wav";
    EXPECT_EQ(on, expected);

    SoundFormView off =
        SoundFormStart(kSoundDialogDefault, headerWith("/sounds/bell.wav", 1), 0, nullptr, there);
    expected.checkedTag = 1;
    expected.command1Shown = false;
    EXPECT_EQ(off, expected);

    // A missing default file, or padding around the stored path.
    EXPECT_EQ(
        SoundFormStart(kSoundDialogDefault, headerWith("/sounds/gone.wav", 0), 0, nullptr, there)
            .label20,
        "(None)");
    EXPECT_EQ(
        SoundFormStart(kSoundDialogDefault, headerWith(" /sounds/tune.mid", 0), 0, nullptr, there)
            .label20,
        "tune.mid");
    // A DefaultSoundOff of 2 (kept by the load) is not "off".
    EXPECT_EQ(SoundFormStart(kSoundDialogDefault, headerWith("", 2), 0, nullptr, there).checkedTag,
              0);
}

TEST(SoundFormStart, PicturesModeByTheSelection) {
    const QueueHeader h = headerWith("/sounds/bell.wav", 0);
    // Several lines: the default sound checked, no chooser, no file of their own.
    SoundFormView several = SoundFormStart(kSoundDialogPictures, h, 2, nullptr, there);
    EXPECT_FALSE(several.closeAtOnce);
    EXPECT_FALSE(several.label10Shown);
    EXPECT_TRUE(several.label11Shown);
    EXPECT_TRUE(several.option12Shown);
    EXPECT_EQ(several.checkedTag, 0);
    EXPECT_FALSE(several.command1Shown);
    EXPECT_EQ(several.label21, "");
    EXPECT_EQ(several.chosenSoundFile, "");
    EXPECT_EQ(several.label20, "bell.wav");

    EXPECT_TRUE(SoundFormStart(kSoundDialogPictures, h, 0, nullptr, there).closeAtOnce);

    struct Case {
        int choice;
        std::string file;
        int tag;
        bool chooser;
        std::string label21;
        std::string chosen;
    };
    const Case cases[] = {
        {SoundDefault, "", 0, false, "(None)", ""},
        {SoundNone, "/sounds/bell.wav", 1, false, "bell.wav", "/sounds/bell.wav"},
        {SoundOwn, "/sounds/tune.mid", 2, true, "tune.mid", "/sounds/tune.mid"},
        {SoundOwn, "/sounds/gone.wav", 2, true, "(None)", ""},
        {5, "/sounds/tune.mid", 0, false, "tune.mid", "/sounds/tune.mid"},  // out of range
    };
    for (const Case& c : cases) {
        const ImageRecord r = recordWith(c.choice, c.file);
        const SoundFormView one = SoundFormStart(kSoundDialogPictures, h, 1, &r, there);
        EXPECT_EQ(one.checkedTag, c.tag) << c.choice << c.file;
        EXPECT_EQ(one.command1Shown, c.chooser) << c.choice << c.file;
        EXPECT_EQ(one.label21, c.label21) << c.choice << c.file;
        EXPECT_EQ(one.chosenSoundFile, c.chosen) << c.choice << c.file;
    }
    // A record that could not be read counts as one with the default sound and no file.
    const SoundFormView unread = SoundFormStart(kSoundDialogPictures, h, 1, nullptr, there);
    EXPECT_EQ(unread.checkedTag, 0);
    EXPECT_EQ(unread.label21, "(None)");
    EXPECT_EQ(unread.chosenSoundFile, "");
}

TEST(SoundDialogRules, ChooserChoiceAndPathLimit) {
    EXPECT_TRUE(ChooseButtonShown(kSoundDialogDefault, 0));
    EXPECT_FALSE(ChooseButtonShown(kSoundDialogPictures, 0));
    for (int mode : {kSoundDialogDefault, kSoundDialogPictures}) {
        EXPECT_FALSE(ChooseButtonShown(mode, 1));
        EXPECT_TRUE(ChooseButtonShown(mode, 2));
    }
    EXPECT_EQ(SoundChoiceForTag(0), SoundDefault);
    EXPECT_EQ(SoundChoiceForTag(1), SoundNone);
    EXPECT_EQ(SoundChoiceForTag(2), SoundOwn);

    EXPECT_TRUE(SoundPathFits(std::string(255, 'a')));
    EXPECT_FALSE(SoundPathFits(std::string(256, 'a')));
    EXPECT_EQ(SoundLabelText("", there), "(None)");
}

TEST(SoundDialogRules, TheFilterMatchesSoundNamesInAnyCase) {
    const QStringList filters = QtNameFilters(kSoundFilter);
    ASSERT_EQ(filters.size(), 3);
    const auto matches = [&](int index, const QString& name) {
        const QString inside = filters[index].section('(', -1).chopped(1);
        for (const QString& pattern : inside.split(' '))
            if (QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch())
                return true;
        return false;
    };
    for (const char* name : {"bell.wav", "BELL.WAV", "Tune.Mid", "x.rmi", "song.MIDI"})
        EXPECT_TRUE(matches(0, name)) << name;
    EXPECT_FALSE(matches(0, "song.mp3"));
    EXPECT_TRUE(matches(1, "Bell.Wav"));
    EXPECT_FALSE(matches(1, "tune.mid"));
    EXPECT_TRUE(matches(2, "TUNE.rmi"));
    EXPECT_TRUE(matches(2, "song.midi"));
    EXPECT_FALSE(matches(2, "bell.wav"));
}
