// Writes a picture scaled up by a whole factor as PNG, each pixel becoming a factor × factor block
// of its own colour, so that pixel art stays crisp at every size of the icon theme.
//
//     scale_icon INPUT FACTOR OUTPUT
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

QImage ScaledByBlocks(const QImage& source, int factor) {
    QImage scaled(source.width() * factor, source.height() * factor, source.format());
    for (int y = 0; y < scaled.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y / factor));
        auto* to = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < scaled.width(); ++x) {
            to[x] = from[x / factor];
        }
    }
    return scaled;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT FACTOR OUTPUT\n", argv[0]);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    bool isNumber = false;
    const int factor = QString::fromLocal8Bit(argv[2]).toInt(&isNumber);
    if (!isNumber || factor < 1 || factor > 64) {
        std::fprintf(stderr, "%s: the factor must be a whole number from 1 to 64\n", argv[0]);
        return 2;
    }

    QImage source(input);
    if (source.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    // One 32-bit pixel layout to copy; opaque pictures stay opaque in the PNG.
    source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    if (!QDir().mkpath(QFileInfo(output).absolutePath()) ||
        !ScaledByBlocks(source, factor).save(output, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
