// Help as data: every context and topic the windows use opens a page (and anchor) that exists
// in the built help collection. The About box's placement and its "System Info" rule.

#include <gtest/gtest.h>

#include <QHelpEngineCore>
#include <QTemporaryDir>
#include <QUrl>

#include <fstream>

#include "config/about_rules.h"
#include "config/help_topics.h"
#include "platform/fake/fake_process.h"

using namespace moravin;

// Ties the help tables to the help collection that was built, and checks the lookups and the About
// box rules on plain values. Pages are fetched from the collection itself, so a renamed page or a
// lost anchor fails here and not when a user asks for help.
TEST(HelpTargets, EveryTargetExistsInTheBuiltCollection) {
    QHelpEngineCore engine(QStringLiteral(MORAVIN_BUILD_HELP_DIR "/moravin.qhc"));
    // This has to come before setupData, so that opening the collection does not change the built
    // file.
    engine.setReadOnly(true);
    ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
    ASSERT_TRUE(engine.registeredDocumentations().contains(kHelpNamespace));
    // The contents page is added by hand because unknown contexts and topics fall back to it.
    std::vector<std::string> pages{kHelpContentsPage};
    for (const HelpTarget& target : HelpTargets()) pages.push_back(target.page);
    for (const std::string& page : pages) {
        // Without a '#' find gives npos, and substr then keeps the whole name.
        const std::string file = page.substr(0, page.find('#'));
        const QByteArray html = engine.fileData(QUrl(QString::fromStdString(HelpUrl(file))));
        ASSERT_FALSE(html.isEmpty()) << page;
        if (const auto hash = page.find('#'); hash != std::string::npos) {
            // The anchor is searched as literal text, so a page has to write it as id="..." with
            // double quotes.
            EXPECT_TRUE(
                html.contains(QByteArray::fromStdString("id=\"" + page.substr(hash + 1) + "\"")))
                << page;
        }
    }
}

TEST(HelpTargets, ContextsAndTopicsFindTheirPages) {
    EXPECT_EQ(HelpPageForContext(22), "infAbout.html#icon");
    EXPECT_EQ(HelpPageForContext(8), "default_resize.html");
    EXPECT_EQ(HelpPageForTopic("INFABOUT"), "infAbout.html");
    EXPECT_EQ(HelpPageForTopic("rgnDeleteButton"), "rgnDeleteButton.html");
    EXPECT_EQ(HelpPageForContext(999), kHelpContentsPage);
    EXPECT_EQ(HelpPageForTopic("nothing"), kHelpContentsPage);
}

TEST(AboutBox, CentredAndRaisedBy30WhenThereIsRoom) {
    // Across (1024 - 300) / 2 = 362; down (768 - 200) / 2 = 284, less 30 = 254.
    EXPECT_EQ(AboutBoxPosition(1024, 768, 300, 200), QPoint(362, 254));
    EXPECT_EQ(AboutBoxPosition(1025, 769, 301, 201), QPoint(362, 254));
    // No room for the 30: plainly centred (a box as tall as the screen starts at 0).
    EXPECT_EQ(AboutBoxPosition(1024, 768, 300, 740), QPoint(362, 14));
    // A box wider than the screen sticks out equally on both sides: (640 - 700) / 2 = -30.
    EXPECT_EQ(AboutBoxPosition(640, 480, 700, 480), QPoint(-30, 0));
}

TEST(AboutBox, SystemInfoOnlyForAnExistingFile) {
    FakeProcess process;
    EXPECT_EQ(SystemInfoProgram(process.store), "");
    QTemporaryDir folder;
    const std::string tool = folder.path().toStdString() + "/msinfo32.exe";
    process.store.WriteRegistryString(RegistryRoot::LocalMachine, kMsInfoKey, "Path", tool);
    EXPECT_EQ(SystemInfoProgram(process.store), "");
    std::ofstream(tool) << "x";
    EXPECT_EQ(SystemInfoProgram(process.store), tool);
    // The path now exists but is a folder, which does not count as a program.
    process.store.WriteRegistryString(RegistryRoot::LocalMachine, kMsInfoKey, "Path",
                                      folder.path().toStdString());
    EXPECT_EQ(SystemInfoProgram(process.store), "");
}
