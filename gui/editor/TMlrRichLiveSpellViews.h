#pragma once
// The dictionaries' live spelling over the program's rich-text controls (every
// MlrRichView: the topic editor, the content editor, the other rich-text fields), and the
// application's focus as it moves from one of them to another. A widget inside a control
// (its viewport) stands for the control.
#include "libs/editor/IMlrLiveSpellViews.h"

#include <QObject>
#include <memory>

class TMlrRichLiveSpellViews : public IMlrLiveSpellViews {
public:
    TMlrRichLiveSpellViews() = default;
    ~TMlrRichLiveSpellViews() override = default;
    TMlrRichLiveSpellViews(const TMlrRichLiveSpellViews&) = delete;
    TMlrRichLiveSpellViews& operator=(const TMlrRichLiveSpellViews&) = delete;

    QObject* FocusedControl() override;
    bool HasFocus(QObject* aControl) override;
    void Start(QObject* aControl, const TMisspelledCheck& aCheck) override;
    void Clear(QObject* aControl) override;
    void Revalidate(QObject* aControl, const QString& aWord) override;
    void WatchFocus(TFocusHandler aHandler) override;

private:
    // The application's focus changes reach the handler while this lives.
    std::unique_ptr<QObject> FFocusWatch;
};
