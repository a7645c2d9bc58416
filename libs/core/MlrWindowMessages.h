#pragma once
// Application-range window messages broadcast to every form and registered frame.
//
// A message keeps its number (the application base 0x8000 plus an offset; the window
// layer owns the table) and travels as a TMlrMessageEvent, a QEvent whose type is made
// from that number, with two integer parameters and an optional typed payload. Receivers
// handle it in event() / customEvent():
//
//   if (auto* m = TMlrMessageEvent::From(e, WM_MLR_TOPIC_CHANGED)) { ...; return true; }
//
// Forms are the windows created with RegisterForm (the shell's form base class does it),
// in creation order; frames the ones registered with RegisterFrame, in registration
// order. A destroyed form or frame leaves the lists by itself.

#include <QEvent>
#include <QObject>
#include <QVariant>

namespace mlr {

constexpr int WM_APP = 0x8000;

class TMlrMessageEvent : public QEvent {
public:
    TMlrMessageEvent(int message, qintptr wParam, qintptr lParam, QVariant payload = {})
        : QEvent(TypeOf(message)), FMessage(message), FWParam(wParam), FLParam(lParam), FPayload(std::move(payload))
    {
    }
    int Message() const { return FMessage; }
    qintptr WParam() const { return FWParam; }
    qintptr LParam() const { return FLParam; }
    const QVariant& Payload() const { return FPayload; }

    // The event type of an application-range message number (WM_APP to WM_APP + 0x3FFF).
    static QEvent::Type TypeOf(int message) { return static_cast<QEvent::Type>(QEvent::User + 0x1000 + (message - WM_APP)); }
    // The message event, when `e` is one with that number.
    static const TMlrMessageEvent* From(const QEvent* e, int message)
    {
        return e && e->type() == TypeOf(message) ? static_cast<const TMlrMessageEvent*>(e) : nullptr;
    }

private:
    int FMessage;
    qintptr FWParam;
    qintptr FLParam;
    QVariant FPayload;
};

// Adds a form (unless it is null or already there) or, with unregister, removes it.
void RegisterForm(QObject* form, bool unregister = false);
// Adds a frame (unless it is null or already there) or, with unregister, removes it.
void RegisterFrame(QObject* frame, bool unregister = false);

// Delivers the message at once to every form except skipForm, then to every frame except
// skipFrame; returns after all have handled it.
void SendMessageToFormsAndFrames(int message, qintptr wParam, qintptr lParam, QObject* skipForm = nullptr,
                                 QObject* skipFrame = nullptr, const QVariant& payload = {});
// Queues the message for the same receivers and returns at once.
void PostMessageToFormsAndFrames(int message, qintptr wParam, qintptr lParam, QObject* skipForm = nullptr,
                                 QObject* skipFrame = nullptr, const QVariant& payload = {});

// Forgets every form and frame (end of the run).
void ClearFormsAndFrames();

} // namespace mlr
