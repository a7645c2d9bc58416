// The pictures of the image lists, the trees, the galleries and the commands: every index
// a window names and every command of the action list has a picture from the Breeze theme
// packed at build time or one of the program's own SVGs, drawn (not empty); and the trees
// show books and pages. The indexes the windows use are read from their sources, so a new
// header picture without a picture fails here.
#include "ShellWorld.h"

#include "gui/shell/MlrActionTable.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TMlrHintPresenter.h"
#include "gui/shell/TmodGeneral.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The share of the square the picture covers: a drawn icon covers some of it, never none
// and never all (a filled square is no icon).
double Coverage(const QPixmap& aPicture)
{
    const QImage img = aPicture.toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            covered += qAlpha(img.pixel(x, y)) > 40;
    return img.isNull() ? 0 : double(covered) / (img.width() * img.height());
}

void ExpectDrawn(TMlrPictureList aList, const QString& aKey, const QString& aWhat)
{
    const QString source = MlrPictureSource(aList, aKey);
    ASSERT_FALSE(source.isEmpty()) << aWhat.toStdString() << " has no picture in resources/pictures.txt";
    EXPECT_TRUE(source.startsWith(":/pictures/breeze/") || source.startsWith(":/pictures/own/")) << source.toStdString();
    EXPECT_TRUE(QFile::exists(source)) << source.toStdString();
    for (const int size : {16, 32}) {
        const double c = Coverage(MlrPicture(aList, aKey, size));
        EXPECT_GT(c, 0.04) << aWhat.toStdString() << " at " << size;
        EXPECT_LT(c, 0.97) << aWhat.toStdString() << " at " << size;
    }
}

// The picture numbers the windows name in their sources: header pictures, image list
// look-ups and the shell's own pictures.
QSet<int> IndexesInSources()
{
    static const QRegularExpression uses[] = {
        QRegularExpression(R"(SetHeader\((?:[^;]|\n)*?,\s*(\d+)\s*\);)"),
        QRegularExpression(R"((?:largeImage|ilLargeImages\.Pixmap|ilSmallImages\.(?:Pixmap|Icon)|MlrShellPicture)\((\d+))"),
        QRegularExpression(R"(\bPicture\((\d+)\))"),
    };
    QSet<int> out;
    for (const char* folder : {"gui/shell", "gui/editor", "libs/editor", "gui/generation", "libs/generation", "gui/import", "libs/import", "app"}) {
        QDirIterator it(mlrtest::SourceDir() + "/" + folder, {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (const auto& re : uses)
                for (auto m = re.globalMatch(text); m.hasNext();)
                    out << m.next().captured(1).toInt();
        }
    }
    return out;
}

} // namespace

TEST(Pictures, EveryCommandOfTheActionListHasADrawnPicture)
{
    for (const TMlrActionDef& def : MlrActionTable())
        ExpectDrawn(TMlrPictureList::Action, QString::fromLatin1(def.name), QString::fromLatin1(def.name));
    EXPECT_TRUE(MlrActionPicture("actnNoSuchCommand").isNull());
    EXPECT_TRUE(MlrShellPicture(239, 32).isNull()) << "an index the table doesn't name has no picture, never a stand-in";
}

TEST(Pictures, EveryIndexTheWindowsTreesAndGalleriesUseIsDrawn)
{
    const QSet<int> used = IndexesInSources();
    // The reading of the sources finds what it should.
    for (const int known : {8, 24, 28, 61, 121, 153, 190, 196, 210})
        EXPECT_TRUE(used.contains(known)) << known;
    for (const int i : used)
        ExpectDrawn(TMlrPictureList::Image, QString::number(i), QStringLiteral("picture %1").arg(i));
    // The preview hint's pictures by library item kind, the keyword tree's two.
    for (int kind = -1; kind <= 10; ++kind)
        ExpectDrawn(TMlrPictureList::Image, QString::number(TMlrHintPresenter::KindImageIndex(kind)), QStringLiteral("kind %1").arg(kind));
    for (const int i : {56, 23})
        ExpectDrawn(TMlrPictureList::Image, QString::number(i), QStringLiteral("keyword tree picture %1").arg(i));
    // The table of contents: every icon the topic icon gallery offers and the project; the
    // library tree by item kind.
    ASSERT_EQ(MlrPictureCount(TMlrPictureList::Topic), 43);
    for (int i = 0; i < MlrPictureCount(TMlrPictureList::Topic); ++i)
        ExpectDrawn(TMlrPictureList::Topic, QString::number(i), QStringLiteral("topic icon %1").arg(i));
    for (int kind = 0; kind <= 9; ++kind)
        ExpectDrawn(TMlrPictureList::Library, QString::number(kind), QStringLiteral("library kind %1").arg(kind));
    // Books and pages, each its own.
    EXPECT_NE(MlrPictureSource(TMlrPictureList::Topic, "0"), MlrPictureSource(TMlrPictureList::Topic, "1"));
    EXPECT_NE(MlrPictureSource(TMlrPictureList::Topic, "0"), MlrPictureSource(TMlrPictureList::Topic, "8"));
}

TEST(Pictures, RecentProjectsAndTheNewProjectHeaderAreNotTheHourglass)
{
    const QString hourglass = MlrPictureSource(TMlrPictureList::Image, "24");
    for (const char* used : {"13", "26"})
        EXPECT_NE(MlrPictureSource(TMlrPictureList::Image, used), hourglass) << used;
    for (const char* file : {"gui/shell/TwinNewProject.cpp", "gui/shell/TwinServerNewProject.cpp", "gui/shell/TMlrMainRibbon.cpp", "gui/shell/TwinServerConnection.cpp"}) {
        QFile f(mlrtest::SourceDir() + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_FALSE(text.contains(QRegularExpression(R"(project(?:[^;]|\n)*?,\s*24\s*\);|RecentProjects(?:[^;])*?MlrShellPicture\(24)"))) << file;
    }
}

TEST(Pictures, TheBreezeLicenceIsPackedBesideItsIcons)
{
    QFile copying(":/pictures/breeze/COPYING"), lgpl(":/pictures/breeze/LGPL-3");
    ASSERT_TRUE(copying.open(QIODevice::ReadOnly));
    ASSERT_TRUE(lgpl.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copying.readAll().contains("LGPL-3+"));
    EXPECT_TRUE(lgpl.readAll().contains("GNU LESSER GENERAL PUBLIC LICENSE"));
}

TEST(Pictures, TheActionModulesImageListsHoldTheTablesPictures)
{
    shelltest::ShellWorld w;
    ASSERT_NE(modGeneral, nullptr);
    EXPECT_EQ(modGeneral->ilTopicIcons.Count(), 43);
    EXPECT_EQ(modGeneral->ilLibraryIcons.Count(), 10);
    EXPECT_EQ(modGeneral->ilLargeImages.Count(), MlrPictureCount(TMlrPictureList::Image));
    EXPECT_EQ(modGeneral->ilLargeImages.Pixmap(61).toImage(), MlrShellPicture(61, 32).toImage());
    EXPECT_EQ(modGeneral->ilTopicIcons.Pixmap(0).toImage(), MlrTopicPicture(0, 16).toImage());
    // A sheet of every picture for a person to look at.
    const QList<int> images = MlrPictureIndexes(TMlrPictureList::Image);
    QImage sheet(40 * 20, 40 * (1 + (images.size() + 42 + 10) / 20), QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int n = 0;
    const auto put = [&](const QPixmap& aPicture) { p.drawPixmap((n % 20) * 40 + 4, (n / 20) * 40 + 4, aPicture), ++n; };
    for (const int i : images)
        put(MlrShellPicture(i, 32));
    for (int i = 0; i < 43; ++i)
        put(MlrTopicPicture(i, 32));
    for (int i = 0; i < 10; ++i)
        put(MlrLibraryPicture(i, 32));
    p.end();
    mlrtest::SaveArtifact(sheet, "pictures_image_lists");
}
