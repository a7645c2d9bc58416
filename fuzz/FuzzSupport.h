#pragma once
// What the fuzz targets share: the bytes of one input, the Qt application object that
// readers of fonts and pictures need, and a scratch folder of the process for readers that
// take files. Built only in the fuzz build (cmake/MlrFuzz.cmake).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mlr::fuzz {

// A copy of the input, so that the reader sees a QByteArray of exactly its size.
inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The application object, made once: offscreen, so that no display is needed.
template <class App = QCoreApplication>
inline void StartQt()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own warnings about damaged input are expected by the thousand.
    qputenv("QT_LOGGING_RULES", "*=false");
    static App* app = new App(argc, argv);
    (void)app;
}

// A folder of this process, removed when it ends. In memory where the system has a memory
// file system: the readers that take files then cost no disk writes per input.
inline const QString& ScratchFolder()
{
    static const QString root = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(root + QStringLiteral("/mlr-fuzz-XXXXXX"));
    static const QString path = dir.isValid() ? dir.path() : QString();
    if (path.isEmpty())
        std::abort();
    return path;
}

// Writes the input into a file of the scratch folder and gives its path.
inline QString InputFile(const QByteArray& bytes, const QString& name)
{
    const QString path = ScratchFolder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

// An empty folder of the scratch folder (made afresh for every input).
inline QString EmptyFolder(const QString& name)
{
    QDir dir(ScratchFolder() + QLatin1Char('/') + name);
    dir.removeRecursively();
    if (!QDir().mkpath(dir.path()))
        std::abort();
    return dir.path();
}

// One object of T for the whole process, emptied by its reset member before every input
// (made once: a reader's tables and caches cost more to make than to empty).
template <class T>
inline T& Reused(void (T::*reset)())
{
    static T* object = new T;
    (object->*reset)();
    return *object;
}

using Seeds = std::vector<std::pair<QString, QByteArray>>;

// Seeds made by the program's own writers: when MLR_FUZZ_WRITE_SEEDS names a folder, the
// target writes them there and ends (scripts/fuzz --seeds runs each target so).
inline void WriteSeedsIfAsked(const std::function<Seeds()>& make)
{
    const QString folder = qEnvironmentVariable("MLR_FUZZ_WRITE_SEEDS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : make()) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::exit(1);
    }
    std::exit(0);
}

} // namespace mlr::fuzz
