/*
 * Keeps two lists of weak pointers, forms and frames, and broadcasts messages to the objects in
 * them. Both ways of sending first take a snapshot through Receivers, forms before frames, so
 * handlers may register or destroy objects meanwhile. Sending runs the handlers before it returns;
 * posting leaves them to the event loop.
 */
#include "libs/core/MlrWindowMessages.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

namespace mlr {

namespace {

using Registry = QList<QPointer<QObject>>;

Registry& Forms()
{
    static Registry list;
    return list;
}

Registry& Frames()
{
    static Registry list;
    return list;
}

// Entries of destroyed objects are swept out on each call, even one with a null object; between
// calls Receivers skips them.
void Register(Registry& list, QObject* object, bool unregister)
{
    list.removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
    if (!object)
        return;
    const qsizetype i = list.indexOf(object);
    if (unregister) {
        if (i >= 0)
            list.removeAt(i);
    } else if (i < 0)
        list.append(object);
}

// The receivers now, so a receiver that registers or goes away while handling the
// message changes the next broadcast, not this one.
QList<QPointer<QObject>> Receivers(QObject* skipForm, QObject* skipFrame)
{
    QList<QPointer<QObject>> out;
    for (const auto& f : Forms())
        if (f && f != skipForm)
            out << f;
    for (const auto& f : Frames())
        if (f && f != skipFrame)
            out << f;
    return out;
}

} // namespace

void RegisterForm(QObject* form, bool unregister)
{
    Register(Forms(), form, unregister);
}

void RegisterFrame(QObject* frame, bool unregister)
{
    Register(Frames(), frame, unregister);
}

void SendMessageToFormsAndFrames(int message, qintptr wParam, qintptr lParam, QObject* skipForm, QObject* skipFrame,
                                 const QVariant& payload)
{
    for (const auto& receiver : Receivers(skipForm, skipFrame)) {
        if (!receiver)
            continue; // destroyed by an earlier receiver
        // A new event for each receiver keeps the accepted state set by one from reaching the
        // next.
        TMlrMessageEvent e(message, wParam, lParam, payload);
        QCoreApplication::sendEvent(receiver, &e);
    }
}

void PostMessageToFormsAndFrames(int message, qintptr wParam, qintptr lParam, QObject* skipForm, QObject* skipFrame,
                                 const QVariant& payload)
{
    // The event queue takes ownership of a posted event and deletes it, so each receiver needs its
    // own, made with new.
    for (const auto& receiver : Receivers(skipForm, skipFrame))
        QCoreApplication::postEvent(receiver, new TMlrMessageEvent(message, wParam, lParam, payload));
}

void ClearFormsAndFrames()
{
    Forms().clear();
    Frames().clear();
}

} // namespace mlr
