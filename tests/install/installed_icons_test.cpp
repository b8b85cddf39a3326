// The installed icon theme entries: every file a PNG of the size its folder names, each the
// MAINICON picture with every pixel a square block, at 32 × 32 and its whole multiples.
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

// Walks the installed icons folder, reads the expected size from each path, then decodes the file
// and compares it with the source picture pixel by pixel. The sizes met are gathered on the way
// and judged once the walk ends.
const QString kThemeFolder = QStringLiteral(INSTALL_PREFIX "/share/icons");

TEST(InstalledIcons, AreBlockScaledMainIconPicturesOfTheirNamedSizes) {
    const QImage mainIcon =
        QImage(QStringLiteral(MAINICON_PATH)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(mainIcon.width(), 32);
    ASSERT_EQ(mainIcon.height(), 32);
    const QRegularExpression place(
        QStringLiteral("^hicolor/(\\d+)x(\\d+)/apps/" APPLICATION_ID "\\.png$"));
    std::set<int> sizes;
    QDirIterator files(kThemeFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The extra 1 drops the slash after the folder, so the pattern can anchor at "hicolor".
        const QString relative = path.mid(kThemeFolder.size() + 1);
        SCOPED_TRACE(relative.toStdString());
        const QRegularExpressionMatch match = place.match(relative);
        ASSERT_TRUE(match.hasMatch()) << "not an application icon of the theme";
        const int size = match.captured(1).toInt();
        ASSERT_EQ(match.captured(2).toInt(), size);

        QImageReader reader(path);
        EXPECT_EQ(reader.format(), "png");
        // A failed read gives a null image of width 0, which the width check reports with the
        // reader's error.
        const QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.width(), size) << reader.errorString().toStdString();
        ASSERT_EQ(icon.height(), size);
        // Keeps the lookup below inside the picture: size 48 would give factor 1 and ask for
        // column 47 of 32.
        ASSERT_EQ(size % 32, 0) << "not a whole multiple of the picture";
        const int factor = size / 32;
        int wrongPixels = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // At size 128 the factor is 4, so columns 4 to 7 must all match source column 1.
                wrongPixels += icon.pixel(x, y) != mainIcon.pixel(x / factor, y / factor);
            }
        }
        EXPECT_EQ(wrongPixels, 0);
        sizes.insert(size);
    }
    // Also fails when no files were found, since the loop then adds nothing.
    EXPECT_EQ(sizes, (std::set<int>{32, 64, 128, 256}));
}

} // namespace
