/*
 * Decides for the editor window where a document is read from and written to, and what a typed
 * size, a list of suggestions or a close leads to. The caller picks the file or the stream first;
 * ReadDocument and WriteDocument then go by that choice. Nothing here shows a window: failures go
 * back as text, and the question on a close runs through a callback.
 */
#include "gui/editor/dialogs/TwinEditorPopupModel.h"

#include "libs/core/IMlrCliServiceUserNotification.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace {
QString Tr(const char* aText) { return QCoreApplication::translate("TwinEditorPopup", aText); }
} // namespace

void TwinEditorPopupModel::SetDocumentFile(const QString& aFile)
{
    FDocumentFile = aFile;
    FDocumentStream = nullptr;
}

void TwinEditorPopupModel::SetDocumentStream(QByteArray* aStream)
{
    FDocumentFile.clear();
    FDocumentStream = aStream;
}

bool TwinEditorPopupModel::ReadDocument(QByteArray& aBytes, QString& anError) const
{
    aBytes.clear();
    // A file that doesn't exist yet is no error: its setter has cleared the stream, so the
    // document starts empty.
    if (!FDocumentFile.isEmpty() && QFileInfo::exists(FDocumentFile)) {
        QFile f(FDocumentFile);
        if (!f.open(QIODevice::ReadOnly)) {
            anError = Tr("The file \"%1\" can't be read: %2").arg(FDocumentFile, f.errorString());
            return false;
        }
        aBytes = f.readAll();
        return true;
    }
    if (FDocumentStream)
        aBytes = *FDocumentStream;
    return true;
}

bool TwinEditorPopupModel::WriteDocument(const QByteArray& aBytes, QString& anError) const
{
    if (!FDocumentFile.isEmpty()) {
        QSaveFile f(FDocumentFile);
        // Without a commit QSaveFile drops its temporary file, so a short write leaves the old
        // document.
        if (!f.open(QIODevice::WriteOnly) || f.write(aBytes) != aBytes.size() || !f.commit()) {
            anError = Tr("The file \"%1\" can't be written: %2").arg(FDocumentFile, f.errorString());
            return false;
        }
        return true;
    }
    if (FDocumentStream) {
        FDocumentStream->clear();
        FDocumentStream->append(aBytes);
    }
    return true;
}

int TwinEditorPopupModel::HalfPointsOf(const QString& aText)
{
    bool ok = false;
    double points = aText.trimmed().toDouble(&ok);
    // "10.5" gives 21; "abc" becomes -1 point and returns -2. The 1e6 limit keeps the result
    // within int.
    if (!ok || !std::isfinite(points) || std::abs(points) > 1e6)
        points = -1;
    return static_cast<int>(std::lround(points * 2));
}

QStringList TwinEditorPopupModel::ShownSuggestions(const QStringList& aSuggestions)
{
    return aSuggestions.size() > 10 ? aSuggestions.mid(0, 9) : aSuggestions;
}

TwinEditorPopupModel::CloseStep TwinEditorPopupModel::OnClose(bool isOk, bool isModified, const std::function<int()>& aAsk)
{
    if (isOk)
        return CloseStep::SaveAndClose;
    if (!isModified)
        return CloseStep::Close;
    // With no callback the answer is No, so the changes are dropped.
    switch (aAsk ? aAsk() : mrNo) {
    case mrYes: return CloseStep::SaveAndClose;
    case mrNo: return CloseStep::Close;
    default: return CloseStep::Stay;
    }
}

QString TwinEditorPopupModel::SaveQuestion() { return Tr("The content has been modified. Do you want to save it first ?"); }
