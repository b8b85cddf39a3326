// Quorvel as it ships (the same libraries, entry and window), with two additions for measuring it
// from outside:
// - QUORVEL_PROBE_POINTS=N puts N - 1 points into the columns at start-up, straight into the
//   lists as the click handler stores them, without the N - 1 redraws clicking them in would
//   cost; the first real click then adds the N-th and draws them all. They are spread points, or
//   with QUORVEL_PROBE_FIGURE=NAME the points of that family of Figures.h;
// - QUORVEL_PROBE_LOG=FILE records, on the program's clock, when each change of the scroll bar
//   finished (with its position) and when the image painted (with the position the picture was
//   drawn for), and writes it to FILE when the window closes, with a hash of the surface's last
//   picture.
// All come through the environment: the program ignores its command line.
// An image paint is a frame on the screen: the widget paints only inside the window's backing
// store sync, which hands the painted area to the window system before it returns.
#include "Figures.h"
#include "PictureHash.h"
#include "QtTesting.h"
#include "uMain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Record {
    const char* what;
    std::int64_t nanoseconds;
    int position;
};

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint64_t PictureHash(const QImage& image) {
    std::uint64_t hash = bench::EmptyPictureHash;
    for (int y = 0; y < image.height(); ++y) {
        hash =
            bench::HashPixels(hash, reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                              static_cast<std::size_t>(image.width()));
    }
    return hash;
}

class Probe : public QObject {
public:
    Probe(int points, std::string figure, std::string logPath)
        : points_(points), figure_(std::move(figure)), logPath_(std::move(logPath)) {
        records_.reserve(1 << 16);
    }

    // Runs once the event loop turns, when the window exists.
    void Attach() {
        if (Form1 == nullptr) {
            QMetaObject::invokeMethod(this, &Probe::Attach, Qt::QueuedConnection);
            return;
        }
        const auto count = static_cast<std::size_t>(points_ > 0 ? points_ - 1 : 0);
        std::vector<ui::TPoint> points = bench::SpreadPoints(count);
        for (const bench::Family& family : bench::Families()) {
            if (family.name == figure_) {
                points = family.make(count);
            }
        }
        for (const ui::TPoint& p : points) {
            Form1->lbX->Items()->Add(ui::IntToStr(p.x));
            Form1->lbY->Items()->Add(ui::IntToStr(p.y));
        }
        const ui::TNotifyEvent change = Form1->ScrollBar1->OnChange;
        Form1->ScrollBar1->OnChange = [this, change](ui::TObject* sender) {
            change(sender);
            records_.push_back({"change", Now(), Form1->ScrollBar1->Position()});
        };
        ui::qt::WidgetOf(Form1->img)->installEventFilter(this);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, &Probe::Write);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            records_.push_back({"paint", Now(), Form1->ScrollBar1->Position()});
        }
        return false;
    }

private:
    void Write() {
        std::FILE* file = std::fopen(logPath_.c_str(), "w");
        if (file == nullptr) {
            return;
        }
        for (const Record& record : records_) {
            std::fprintf(file, "%s %lld %d\n", record.what,
                         static_cast<long long>(record.nanoseconds), record.position);
        }
        std::fprintf(file, "points %d\n", Form1->lbX->Items()->Count());
        std::fprintf(file, "picture %llu\n",
                     static_cast<unsigned long long>(
                         PictureHash(ui::qt::ImageOf(*Form1->img->Picture()->Bitmap()))));
        std::fclose(file);
    }

    int points_;
    std::string figure_;
    std::string logPath_;
    std::vector<Record> records_;
};

void StartProbe() {
    const char* log = std::getenv("QUORVEL_PROBE_LOG");
    const char* count = std::getenv("QUORVEL_PROBE_POINTS");
    const char* figure = std::getenv("QUORVEL_PROBE_FIGURE");
    if (log == nullptr || *log == '\0') {
        return;
    }
    const std::string logPath = log;
    const int points = count != nullptr ? std::atoi(count) : 0;
    auto* probe = new Probe(points, figure != nullptr ? figure : "spread", logPath);
    probe->setParent(qApp);
    QMetaObject::invokeMethod(probe, &Probe::Attach, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
