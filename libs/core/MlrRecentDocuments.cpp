#include "libs/core/MlrRecentDocuments.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace mlr {
namespace {

const QString kBookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kFreedesktopOwner = QStringLiteral("http://freedesktop.org");

// What a new file starts as; the merge below then adds to it as to any other.
const char kEmptyFile[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<xbel version=\"1.0\"\n"
                          "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                          "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
                          ">\n"
                          "</xbel>\n";

// The command as the desktop keeps it: quoted for a shell, as GLib's readers expect.
QString QuotedCommand(const QString& aCommand)
{
    QString quoted = aCommand;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

struct Target {
    QString path;
    QString stamp;
    bool listed = false; // its bookmark was met in the file
};

// Copies the file token by token and changes only the bookmarks of the targets; the
// element depth counts from the root xbel element at 1.
class Merger {
public:
    Merger(QList<Target>& aTargets, const QString& aMimeType, const TMlrRecentDocumentsApplication& anApplication)
        : FTargets(aTargets), FMimeType(aMimeType), FApplication(anApplication)
    {
    }

    // The merged file, or empty with the reason in anError.
    QByteArray Merge(const QByteArray& aSource, QString& anError)
    {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        FReader.addData(aSource);
        FWriter.setDevice(&buffer);
        FWriter.setAutoFormatting(false);
        while (!FReader.atEnd()) {
            switch (FReader.readNext()) {
            case QXmlStreamReader::StartDocument:
                FWriter.writeStartDocument();
                FWriter.writeCharacters(QStringLiteral("\n"));
                break;
            case QXmlStreamReader::DTD:
                // A declaration could define entities; the file is the desktop's, not ours
                // to reinterpret.
                anError = QStringLiteral("it carries a document type declaration");
                return {};
            case QXmlStreamReader::StartElement:
                ++FDepth;
                if (!Start(anError))
                    return {};
                break;
            case QXmlStreamReader::EndElement:
                End();
                FWriter.writeCurrentToken(FReader);
                --FDepth;
                break;
            case QXmlStreamReader::EndDocument:
                FWriter.writeEndDocument();
                break;
            case QXmlStreamReader::Invalid:
                break;
            default:
                FWriter.writeCurrentToken(FReader);
                break;
            }
        }
        if (FReader.hasError()) {
            anError = QStringLiteral("%1 (line %2, column %3)")
                          .arg(FReader.errorString())
                          .arg(FReader.lineNumber())
                          .arg(FReader.columnNumber());
            return {};
        }
        if (!FSawRoot) {
            anError = QStringLiteral("it has no bookmark list");
            return {};
        }
        buffer.close();
        if (!out.endsWith('\n'))
            out += '\n';
        return out;
    }

private:
    bool Is(const QString& aNamespace, const char* aName) const
    {
        return FReader.namespaceUri() == aNamespace && FReader.name() == QLatin1String(aName);
    }

    bool Start(QString& anError)
    {
        if (FDepth == 1) {
            if (!Is(QString(), "xbel")) {
                anError = QStringLiteral("its root element is <%1>, not <xbel>").arg(FReader.qualifiedName());
                return false;
            }
            FSawRoot = true;
            FWriter.writeCurrentToken(FReader);
            DeclareMissing(kBookmarkNs, QStringLiteral("bookmark"));
            DeclareMissing(kMimeNs, QStringLiteral("mime"));
            return true;
        }
        if (FDepth == 2 && Is(QString(), "bookmark")) {
            FCurrent = TargetOf(FReader.attributes().value(QLatin1String("href")).toString());
            if (FCurrent >= 0) {
                FTargets[FCurrent].listed = true;
                FInfo = FMetadata = FApplications = false;
                FSawInfo = FSawMetadata = FSawMime = FSawApplications = FSawApplication = false;
                StartCopy({QStringLiteral("modified"), QStringLiteral("visited")});
                const QString stamp = FTargets[FCurrent].stamp;
                if (!FReader.attributes().hasAttribute(QLatin1String("added")))
                    FWriter.writeAttribute(QStringLiteral("added"), stamp);
                FWriter.writeAttribute(QStringLiteral("modified"), stamp);
                FWriter.writeAttribute(QStringLiteral("visited"), stamp);
                return true;
            }
        } else if (FCurrent >= 0) {
            if (FDepth == 3 && Is(QString(), "info")) {
                FInfo = FSawInfo = true;
            } else if (FInfo && FDepth == 4 && Is(QString(), "metadata")
                       && FReader.attributes().value(QLatin1String("owner")) == kFreedesktopOwner) {
                FMetadata = FSawMetadata = true;
            } else if (FMetadata && FDepth == 5 && Is(kMimeNs, "mime-type")) {
                FSawMime = true;
                StartCopy({QStringLiteral("type")});
                FWriter.writeAttribute(QStringLiteral("type"), FMimeType);
                return true;
            } else if (FMetadata && FDepth == 5 && Is(kBookmarkNs, "applications")) {
                FApplications = FSawApplications = true;
            } else if (FApplications && FDepth == 6 && Is(kBookmarkNs, "application")
                       && FReader.attributes().value(QLatin1String("name")) == FApplication.Name) {
                FSawApplication = true;
                const int count = FReader.attributes().value(QLatin1String("count")).toInt();
                // "timestamp" is the older form of "modified": one of them is enough.
                StartCopy({QStringLiteral("exec"), QStringLiteral("modified"), QStringLiteral("timestamp"), QStringLiteral("count")});
                WriteApplicationAttributes(qMax(count, 0) + 1);
                return true;
            }
        }
        FWriter.writeCurrentToken(FReader);
        return true;
    }

    // Before the end tag of the element at FDepth: what the target's bookmark still lacks.
    void End()
    {
        if (FDepth == 1) {
            for (const Target& t : FTargets)
                if (!t.listed) {
                    Indent();
                    WriteBookmark(t, 1);
                    NewLine(0);
                }
            return;
        }
        if (FCurrent < 0)
            return;
        if (FApplications && FDepth == 5) {
            if (!FSawApplication) {
                Indent();
                WriteApplication();
                NewLine(5);
            }
            FApplications = false;
        } else if (FMetadata && FDepth == 4) {
            if (!FSawMime) {
                Indent();
                WriteMime();
                NewLine(4);
            }
            if (!FSawApplications) {
                Indent();
                WriteApplications(5);
                NewLine(4);
            }
            FMetadata = false;
        } else if (FInfo && FDepth == 3) {
            if (!FSawMetadata) {
                Indent();
                WriteMetadata(4);
                NewLine(3);
            }
            FInfo = false;
        } else if (FDepth == 2) {
            if (!FSawInfo) {
                Indent();
                WriteInfo(3);
                NewLine(2);
            }
            FCurrent = -1;
        }
    }

    int TargetOf(const QString& aHref) const
    {
        const QUrl url(aHref);
        if (!url.isLocalFile())
            return -1;
        const QString path = QDir::cleanPath(url.toLocalFile());
        for (int i = 0; i < FTargets.size(); ++i)
            if (!FTargets[i].listed && FTargets[i].path == path)
                return i;
        return -1;
    }

    // The reader's start tag with its declarations and its attributes but the named ones.
    void StartCopy(const QStringList& aReplaced)
    {
        FWriter.writeStartElement(FReader.namespaceUri().toString(), FReader.name().toString());
        for (const QXmlStreamNamespaceDeclaration& d : FReader.namespaceDeclarations())
            FWriter.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
        for (const QXmlStreamAttribute& a : FReader.attributes())
            if (!(a.namespaceUri().isEmpty() && aReplaced.contains(a.name().toString())))
                FWriter.writeAttribute(a);
    }

    void DeclareMissing(const QString& aNamespace, const QString& aPrefix)
    {
        for (const QXmlStreamNamespaceDeclaration& d : FReader.namespaceDeclarations())
            if (d.namespaceUri() == aNamespace || d.prefix() == aPrefix)
                return;
        FWriter.writeNamespace(aNamespace, aPrefix);
    }

    // The text before a new element: the reader has copied the indentation of the end tag
    // that follows, one level less than the element's.
    void Indent() { FWriter.writeCharacters(QStringLiteral("  ")); }
    void NewLine(int aLevel) { FWriter.writeCharacters(QLatin1Char('\n') + QString(2 * aLevel, QLatin1Char(' '))); }

    void WriteApplicationAttributes(int aCount)
    {
        FWriter.writeAttribute(QStringLiteral("exec"), QuotedCommand(FApplication.Command));
        FWriter.writeAttribute(QStringLiteral("modified"), FTargets[FCurrent].stamp);
        FWriter.writeAttribute(QStringLiteral("count"), QString::number(aCount));
    }

    void WriteApplication()
    {
        FWriter.writeEmptyElement(kBookmarkNs, QStringLiteral("application"));
        FWriter.writeAttribute(QStringLiteral("name"), FApplication.Name);
        WriteApplicationAttributes(1);
    }

    void WriteApplications(int aLevel)
    {
        FWriter.writeStartElement(kBookmarkNs, QStringLiteral("applications"));
        NewLine(aLevel + 1);
        WriteApplication();
        NewLine(aLevel);
        FWriter.writeEndElement();
    }

    void WriteMime()
    {
        FWriter.writeEmptyElement(kMimeNs, QStringLiteral("mime-type"));
        FWriter.writeAttribute(QStringLiteral("type"), FMimeType);
    }

    void WriteMetadata(int aLevel)
    {
        FWriter.writeStartElement(QStringLiteral("metadata"));
        FWriter.writeAttribute(QStringLiteral("owner"), kFreedesktopOwner);
        NewLine(aLevel + 1);
        WriteMime();
        NewLine(aLevel + 1);
        WriteApplications(aLevel + 1);
        NewLine(aLevel);
        FWriter.writeEndElement();
    }

    void WriteInfo(int aLevel)
    {
        FWriter.writeStartElement(QStringLiteral("info"));
        NewLine(aLevel + 1);
        WriteMetadata(aLevel + 1);
        NewLine(aLevel);
        FWriter.writeEndElement();
    }

    void WriteBookmark(const Target& aTarget, int aLevel)
    {
        FCurrent = int(&aTarget - FTargets.constData());
        FWriter.writeStartElement(QStringLiteral("bookmark"));
        FWriter.writeAttribute(QStringLiteral("href"), QString::fromUtf8(QUrl::fromLocalFile(aTarget.path).toEncoded()));
        FWriter.writeAttribute(QStringLiteral("added"), aTarget.stamp);
        FWriter.writeAttribute(QStringLiteral("modified"), aTarget.stamp);
        FWriter.writeAttribute(QStringLiteral("visited"), aTarget.stamp);
        NewLine(aLevel + 1);
        WriteInfo(aLevel + 1);
        NewLine(aLevel);
        FWriter.writeEndElement();
        FCurrent = -1;
    }

    QList<Target>& FTargets;
    QString FMimeType;
    TMlrRecentDocumentsApplication FApplication;
    QXmlStreamReader FReader;
    QXmlStreamWriter FWriter;
    int FDepth = 0;
    bool FSawRoot = false;
    int FCurrent = -1; // the target whose bookmark is being copied
    bool FInfo = false, FMetadata = false, FApplications = false;
    bool FSawInfo = false, FSawMetadata = false, FSawMime = false, FSawApplications = false, FSawApplication = false;
};

} // namespace

QString RecentDocumentsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("recently-used.xbel"));
}

QString AddRecentDocuments(const QStringList& aPaths, const QString& aMimeType, const TMlrRecentDocumentsApplication& anApplication,
                           const QDateTime& aNow)
{
    // One millisecond apart, the last one now: the desktop orders the list by these times.
    QList<Target> targets;
    const QDateTime now = aNow.toUTC();
    for (qsizetype i = 0; i < aPaths.size(); ++i) {
        const QString path = QDir::cleanPath(aPaths[i]);
        if (!QDir::isAbsolutePath(path))
            continue;
        targets.removeIf([&](const Target& t) { return t.path == path; });
        targets.append({path, QString()});
    }
    if (targets.isEmpty())
        return QString();
    for (qsizetype i = 0; i < targets.size(); ++i)
        targets[i].stamp = now.addMSecs(i - (targets.size() - 1)).toString(Qt::ISODateWithMs);

    const QString file = RecentDocumentsFile();
    QByteArray source;
    {
        QFile existing(file);
        if (existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly))
                return QStringLiteral("\"%1\" can't be read: %2").arg(file, existing.errorString());
            source = existing.readAll();
        }
    }
    // An empty file holds nothing that a new one could lose.
    if (source.trimmed().isEmpty())
        source = kEmptyFile;

    QString error;
    Merger merger(targets, aMimeType, anApplication);
    const QByteArray merged = merger.Merge(source, error);
    if (merged.isEmpty())
        return QStringLiteral("\"%1\" is left as it is: %2").arg(file, error);

    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("The folder of \"%1\" can't be made").arg(file);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(merged) != merged.size() || !out.commit())
        return QStringLiteral("\"%1\" can't be written: %2").arg(file, out.errorString());
    return QString();
}

QString AddRecentDocuments(const QStringList& aPaths, const QString& aMimeType, const TMlrRecentDocumentsApplication& anApplication)
{
    // The times are kept to the millisecond; the last one given is the latest so far.
    static QDateTime last;
    QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 stamps = qMax<qint64>(aPaths.size(), 1);
    if (last.isValid() && now < last.addMSecs(stamps))
        now = last.addMSecs(stamps);
    const QString result = AddRecentDocuments(aPaths, aMimeType, anApplication, now);
    last = now;
    return result;
}

} // namespace mlr
