#pragma once
// Makes writing new files in a folder fail while it lives, as a read-only folder does for
// a normal user. Root (as CI runs) is not stopped by permissions: there a file-size limit
// of a few bytes makes every write of a regular file fail instead (with SIGXFSZ ignored,
// the write reports EFBIG). Files already there stay readable.
#include <QFile>
#include <QString>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace mlrtest {

class RefusingWrites {
public:
    explicit RefusingWrites(const QString& aFolder) : FFolder(aFolder)
    {
        if (geteuid() != 0) {
            FPermissions = QFile::permissions(aFolder);
            QFile::setPermissions(aFolder, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOldLimit);
        rlimit tiny = FOldLimit;
        tiny.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~RefusingWrites()
    {
        if (geteuid() != 0) {
            QFile::setPermissions(FFolder, FPermissions);
            return;
        }
        setrlimit(RLIMIT_FSIZE, &FOldLimit);
        std::signal(SIGXFSZ, FOldSignal);
    }
    RefusingWrites(const RefusingWrites&) = delete;
    RefusingWrites& operator=(const RefusingWrites&) = delete;

private:
    QString FFolder;
    QFile::Permissions FPermissions;
    rlimit FOldLimit{};
    void (*FOldSignal)(int) = SIG_DFL;
};

} // namespace mlrtest
