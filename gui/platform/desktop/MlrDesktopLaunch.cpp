/*
 * Finds the applications registered for a file's type and starts one of them, or a chosen program,
 * on the file. Types come from Qt's MIME database and applications from GIO, whose objects are
 * copied into plain structs and released within the function that got them. The edit and "open
 * with" functions only decide what to start and then hand over to the two launch functions.
 */
#include "gui/platform/desktop/MlrDesktopLaunch.h"

#include "gui/platform/desktop/TMlrOpenWithDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

// GIO's headers use "signals" as a name, which Qt defines as a keyword.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace mlr::desktop {

namespace {

// GIO may answer null for a text, such as the id of an application without one; that becomes an
// empty string.
QString FromUtf8(const char* aText) { return aText ? QString::fromUtf8(aText) : QString(); }

// Copies the texts, which belong to the GAppInfo, so the result stays valid after the caller
// releases it.
TMlrDesktopApplication Describe(GAppInfo* anInfo)
{
    return {FromUtf8(g_app_info_get_id(anInfo)), FromUtf8(g_app_info_get_display_name(anInfo)),
            FromUtf8(g_app_info_get_executable(anInfo))};
}

// Takes ownership: the error is freed here once its message is copied, so the caller must not use
// it again.
QString TakeError(GError* anError)
{
    const QString message = anError ? FromUtf8(anError->message) : QStringLiteral("unknown error");
    if (anError)
        g_error_free(anError);
    return message;
}

} // namespace

QString MimeTypeOf(const QString& aFile) { return QMimeDatabase().mimeTypeForFile(aFile).name(); }

QString EditMimeTypeOf(const QString& aFile)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(aFile);
    // A type derived from text/plain is replaced by it, while a PNG image keeps image/png.
    return type.inherits(QStringLiteral("text/plain")) ? QStringLiteral("text/plain") : type.name();
}

QList<TMlrDesktopApplication> ApplicationsFor(const QString& aMimeType)
{
    QList<TMlrDesktopApplication> list;
    const TMlrDesktopApplication def = DefaultApplicationFor(aMimeType);
    if (!def.Id.isEmpty())
        list << def;
    const QByteArray type = aMimeType.toUtf8();
    GList* all = g_app_info_get_all_for_type(type.constData());
    for (GList* l = all; l; l = l->next) {
        const TMlrDesktopApplication app = Describe(G_APP_INFO(l->data));
        // The equality covers id, name and executable, so the default application put first isn't
        // listed again.
        if (!list.contains(app))
            list << app;
    }
    // Frees the list and drops the reference held on each entry.
    g_list_free_full(all, g_object_unref);
    return list;
}

TMlrDesktopApplication DefaultApplicationFor(const QString& aMimeType)
{
    const QByteArray type = aMimeType.toUtf8();
    // FALSE also accepts applications that take only local paths, not URIs.
    GAppInfo* info = g_app_info_get_default_for_type(type.constData(), FALSE);
    if (!info)
        return {};
    const TMlrDesktopApplication app = Describe(info);
    g_object_unref(info);
    return app;
}

bool LaunchApplication(const QString& anApplicationId, const QString& aFile, QString& anError)
{
    const QByteArray id = anApplicationId.toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new(id.constData());
    if (!info) {
        anError = QStringLiteral("The application \"%1\" isn't installed.").arg(anApplicationId);
        return false;
    }
    GFile* file = g_file_new_for_path(QFile::encodeName(aFile).constData());
    // A one-element list on the stack is enough, as it is only needed during the launch call; it
    // must not be freed with g_list_free.
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    const bool started = g_app_info_launch(G_APP_INFO(info), &files, nullptr, &error);
    g_object_unref(file);
    g_object_unref(info);
    // GIO fills the error only on failure, so TakeError is called only then.
    if (!started)
        anError = TakeError(error);
    return started;
}

bool LaunchProgram(const QString& aProgram, const QString& aFile, QString& anError)
{
    // True means only that the process was started; how it ends isn't seen.
    if (QProcess::startDetached(aProgram, {aFile}))
        return true;
    anError = QStringLiteral("The program \"%1\" can't be started.").arg(aProgram);
    return false;
}

bool EditFile(const QString& aFile, QString& anError)
{
    const QString type = EditMimeTypeOf(aFile);
    const TMlrDesktopApplication app = DefaultApplicationFor(type);
    if (app.Id.isEmpty()) {
        anError = QStringLiteral("No application is registered for files of the type %1.").arg(type);
        return false;
    }
    return LaunchApplication(app.Id, aFile, anError);
}

bool OpenFileWith(QWidget* aParent, const QString& aFile, QString& anError, bool& aCancelled)
{
    // Cleared first so the caller can tell the two kinds of false apart: with aCancelled set
    // nothing was tried and anError is untouched, without it the launch failed and anError has the
    // reason.
    aCancelled = false;
    TMlrOpenWithDialog dialog(aParent);
    dialog.SetFile(aFile);
    if (dialog.exec() != QDialog::Accepted || (dialog.ChosenApplication().isEmpty() && dialog.ChosenProgram().isEmpty())) {
        aCancelled = true;
        return false;
    }
    if (!dialog.ChosenApplication().isEmpty())
        return LaunchApplication(dialog.ChosenApplication(), aFile, anError);
    return LaunchProgram(dialog.ChosenProgram(), aFile, anError);
}

} // namespace mlr::desktop
