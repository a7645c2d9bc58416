#pragma once
#include <QString>
#include <QStringList>

class QObject;

// The spell checker of the dictionaries and its live spelling of an editor, as the topic
// editor frame, the content editor and the ribbon ask it; the dictionaries answer.
class IMlrSpellChecker {
public:
    virtual ~IMlrSpellChecker() = default;
    // An editor's misspelled marks dropped; every live-spelled editor checked again.
    virtual void ClearLiveSpell(QObject* anEditor) = 0;
    virtual void UpdateLiveSpell() = 0;
    virtual bool IsMisspelled(const QString& aWord) = 0;
    // The spelling menu's entries: the checker's suggestions for a word, and the word
    // added to the user dictionary or ignored everywhere. None of them until the
    // dictionaries can.
    virtual QStringList Suggestions(const QString& aWord) { return (void)aWord, QStringList(); }
    virtual void AddToUserDictionary(const QString& aWord) { (void)aWord; }
    virtual void IgnoreAll(const QString& aWord) { (void)aWord; }
};
