// bench_hint: 200 hovers of the library-item preview over 20 stored JPEG pictures of
// 4000 x 3000 pixels in a project of the real server library (each picture's first hover
// reads, decodes and hands it to the scaling task; the others come from the cache).
// Prints the GUI thread's processor time per hover (the hover itself, the hand-over and the
// display), the wall time until a first hover's thumbnail shows, and the cache's memory.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceHintManager.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/TwinHint.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

using namespace shelltest;

namespace {

QByteArray Photo(int aSeed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor::fromHsv((aSeed * 40) % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv((aSeed * 40 + 120) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    QRandomGenerator random(static_cast<quint32>(aSeed));
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromRgb(random.generate()));
        p.drawEllipse(QPoint(random.bounded(4000), random.bounded(3000)), random.bounded(20, 300), random.bounded(20, 300));
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 85))
        throw std::runtime_error("no JPEG writer");
    return bytes;
}

// The calling thread's processor time in milliseconds: the machine's load does not count.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    mlrtest::UsePrivateFolders(root.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    QApplication app(argc, argv);
    try {
        ShellWorld w(true, [] { mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(false); });
        if (!winHint)
            throw std::runtime_error("no preview window");
        if (MlrProjects->NewProject(root.filePath("hint.mlr")).isEmpty())
            throw std::runtime_error("no project");
        constexpr int kPictures = 20;
        constexpr int kHovers = 200;
        std::vector<QString> ids;
        for (int i = 0; i < kPictures; ++i) {
            const QString id = MlrLibraryItems->CreateItem();
            MlrLibraryItems->SetItemKind(id, likPicture);
            MlrLibraryItems->SetItemSource(id, lisEmbedded);
            MlrLibraryItems->SetItemExtension(id, QStringLiteral("jpg"));
            MlrLibraryItems->SetItemContent(id, Photo(i));
            ids.push_back(id);
        }
        // Stored in the project file: each first hover reads its picture from the server.
        MlrProjects->SaveProject();

        // The GUI thread's share: its processor time from the hover until the thumbnail
        // shows (the hover call, the queued hand-over and the display; the waiting in
        // between costs none), and the wall time until then.
        {
            // For comparison: one full-size decode, as a GUI thread that decoded would pay.
            const auto content = MlrLibraryItems->GetItemContent(ids.back());
            const double cpu = ThreadMs();
            QImage decoded;
            decoded.loadFromData(content.Content);
            std::printf("  one picture (%lld bytes) decoded at full size: %.1f ms of processor time\n",
                        static_cast<long long>(content.Content.size()), ThreadMs() - cpu);
        }
        auto& presenter = winHint->Presenter();
        auto hints = mlr::di::GlobalContainer().Resolve<IMlrCliServiceHintManager>();
        std::vector<double> cold, warm, toThumbnail;
        for (int h = 0; h < kHovers; ++h) {
            const QString& id = ids[static_cast<size_t>(h % kPictures)];
            const bool first = h < kPictures;
            QElapsedTimer t;
            t.start();
            const double cpu = ThreadMs();
            hints->ShowLibrayItemPreview(id, likPicture, lisEmbedded, QStringLiteral("Photo"), QStringLiteral("4000 x 3000"),
                                         QRect(600, 100, 250, 500), QRect(600, 300, 250, 18));
            while (winHint->ShownPictureItem() != id) {
                if (t.elapsed() > 20000)
                    throw std::runtime_error("no thumbnail");
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::usleep(200);
            }
            const double gui = ThreadMs() - cpu;
            if (first)
                toThumbnail.push_back(t.nsecsElapsed() / 1e6);
            (first ? cold : warm).push_back(gui);
        }
        std::printf("bench_hint: %d hovers over %d stored 4000 x 3000 JPEG pictures\n", kHovers, kPictures);
        std::printf("  first hover of a picture, GUI thread: mean %.1f ms, median %.1f ms (read, header, task start, hand-over, display)\n",
                    Mean(cold), Median(cold));
        std::printf("  first hover until its thumbnail shows (wall clock, decoding on the pool): median %.1f ms\n", Median(toThumbnail));
        std::printf("  later hovers (from the cache), GUI thread: mean %.3f ms, median %.3f ms\n", Mean(warm), Median(warm));
        std::printf("  all hovers, GUI thread: mean %.2f ms\n", (Mean(cold) * cold.size() + Mean(warm) * warm.size()) / kHovers);
        std::printf("  cache: %d thumbnails, %.1f KiB\n", presenter.CacheCount(), presenter.CacheBytes() / 1024.0);
        MlrProjects->CloseProject();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_hint: %s\n", e.what());
        return 1;
    }
    return 0;
}
