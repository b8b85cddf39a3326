// The form's font on Qt: the face the layout names, where it can be had, else a face as near to
// it as the system has.
//
// The layout names "MS Sans Serif", a face of Windows'. Wine's free face of that name (Debian's
// fonts-wine) lies in Wine's own font folder, where fontconfig does not look, and it is a bitmap
// face, which Debian's fontconfig rejects anyway. So the program reads the file itself, as an
// application font: for this process alone, the user's font configuration untouched. Its strike
// of 13 pixels is the one for 8 points at 96 dots an inch: 11 pixels of character height and 2
// of leading, which is what the layout's height of -11 asks for; asked for 11 pixels, Qt takes
// that strike, the one it knows of the face.
//
// A bitmap face is drawn at its strike's own size in device pixels. On a screen that scales the
// window (more than one device pixel to a window pixel) it would come out small and spaced out,
// so there, and wherever the file is missing, a face with the widths of Windows' standard sans
// stands in (Liberation Sans, Arimo: Arial's metrics), narrow enough to keep every caption of the
// layout inside its control; failing those, the font system's sans.
#include "Form.h"
#include "QtPeers_p.h"
#include "QtTesting.h"

#include <QApplication>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

namespace ui::qt {

namespace {

// A face the program loads from its file, where the system has the file.
struct FaceFile {
    const char* family;
    const char* path;
};

constexpr FaceFile kFaceFiles[] = {
    {"MS Sans Serif", QUORVEL_MS_SANS_SERIF_FILE},
};

// Faces with the same widths, in the order they are tried, for a face that cannot be had.
struct StandIns {
    const char* family;
    std::vector<const char*> standIns;
};

const StandIns kStandIns[] = {
    {"MS Sans Serif", {"Liberation Sans", "Arimo", "Arial"}},
};

// Each face file's application font once it is loaded (-1 when loading failed), and whether
// the files are hidden.
struct LoadedFaces {
    bool hidden = false;
    std::vector<std::optional<int>> ids = std::vector<std::optional<int>>(std::size(kFaceFiles));
};

LoadedFaces& Loaded() {
    static LoadedFaces loaded;
    return loaded;
}

// Loads the family's file, once, where it has one.
void LoadFace(const QString& family) {
    LoadedFaces& loaded = Loaded();
    if (loaded.hidden) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kFaceFiles); ++i) {
        if (family.compare(QLatin1String(kFaceFiles[i].family), Qt::CaseInsensitive) == 0 &&
            !loaded.ids[i]) {
            loaded.ids[i] =
                QFontDatabase::addApplicationFont(QString::fromUtf8(kFaceFiles[i].path));
        }
    }
}

bool IsBitmapFace(const QString& family) {
    return !QFontDatabase::isScalable(family) && QFontDatabase::families().contains(family);
}

} // namespace

void HideFaceFiles(bool hidden) {
    LoadedFaces& loaded = Loaded();
    loaded.hidden = hidden;
    for (std::optional<int>& id : loaded.ids) {
        if (id && *id >= 0) {
            QFontDatabase::removeApplicationFont(*id);
        }
        id.reset();
    }
}

QFont FontOf(const TFont& font, qreal devicePixelRatio) {
    QFont qfont = QApplication::font();
    if (!font.Name.empty()) {
        const QString family = QString::fromStdString(font.Name);
        LoadFace(family);
        QStringList families;
        // A bitmap face only where one window pixel is one device pixel.
        if (!IsBitmapFace(family) || devicePixelRatio == 1.0) {
            families.push_back(family);
        }
        for (const StandIns& entry : kStandIns) {
            if (family.compare(QLatin1String(entry.family), Qt::CaseInsensitive) == 0) {
                for (const char* standIn : entry.standIns) {
                    families.push_back(QString::fromUtf8(standIn));
                }
            }
        }
        qfont.setFamilies(families);
        // A face none of them is gives way to the font system's sans.
        qfont.setStyleHint(QFont::SansSerif);
    }
    if (font.Height != 0) {
        // Negative: the character height; positive: the cell height, which is near enough.
        qfont.setPixelSize(std::abs(font.Height));
    }
    return qfont;
}

} // namespace ui::qt
