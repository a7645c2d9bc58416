/*
 * Puts test doubles in the places where the shell looks up its windows and services through
 * TmodGeneral. The StandIn template does the swap in its constructor and the restore in its
 * destructor; the derived classes add only the answers or the records. Since each double remembers
 * the one before it, doubles for one role form a chain, which unwinds properly only when they are
 * destroyed in the reverse order of their making. modGeneral has to exist before a double is made.
 */
#pragma once
// The action module's roles (gui/shell/IMlrActionModuleRoles.h) played by a test. Each takes its
// role in modGeneral while it lives and gives back the one it found at its end; it answers
// with the functions the test sets, and passes what the test leaves unset on to the one it
// stands in for.
#include "gui/shell/TmodGeneral.h"

#include <functional>
#include <vector>

namespace shelltest {

// The getter and setter are template arguments, so a derived class names its role once and a pair
// that doesn't fit the role fails to compile.
template <class Role, Role* (TmodGeneral::*Get)() const, void (TmodGeneral::*Set)(Role*)>
class StandIn : public Role {
public:
    // The old holder is read in the initialiser, before the setter overwrites it. The role is
    // taken while the derived class's members are still unbuilt, so nothing may call it until
    // construction ends.
    StandIn() : FPrevious((modGeneral->*Get)()) { (modGeneral->*Set)(this); }
    ~StandIn() override
    {
        // Restores only while this object still holds the role: a later holder is left in place,
        // and with modGeneral already gone there is nothing to restore.
        if (modGeneral && (modGeneral->*Get)() == this)
            (modGeneral->*Set)(FPrevious);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

protected:
    // Not owned, and null when the role was empty before; derived classes check it before passing
    // a call on.
    Role* FPrevious;
};

// "New project"'s window answering with `answer`.
class NewProjectWindowStandIn
    : public StandIn<IMlrNewProjectWindow, &TmodGeneral::NewProjectWindow, &TmodGeneral::SetNewProjectWindow> {
public:
    // The function must not be empty: AskNewProject calls it unchecked, and an empty std::function
    // throws std::bad_function_call.
    explicit NewProjectWindowStandIn(std::function<TMlrNewProjectAnswer()> anAnswer) : answer(std::move(anAnswer)) {}
    std::function<TMlrNewProjectAnswer()> answer;
    TMlrNewProjectAnswer AskNewProject() override { return answer(); }
};

class GenerateWindowStandIn : public StandIn<IMlrGenerateWindow, &TmodGeneral::GenerateWindow, &TmodGeneral::SetGenerateWindow> {
public:
    // While this is unset, a quick generation ends here without reaching FPrevious.
    std::function<void(const TMlrGeneratorBase::TMlrGeneratorClass&, const QString&)> quickGenerate;
    int shown = 0;
    void ShowGenerateWindow() override { ++shown; }
    void QuickGenerate(const TMlrGeneratorBase::TMlrGeneratorClass& aClass, const QString& aTemplatePath) override
    {
        if (quickGenerate)
            quickGenerate(aClass, aTemplatePath);
    }
};

class ContentDialogsStandIn : public StandIn<IMlrContentDialogs, &TmodGeneral::ContentDialogs, &TmodGeneral::SetContentDialogs> {
public:
    std::function<QString(TMlrLibraryItemCreation, const QString&)> createLibraryItem;
    std::function<bool(const QString&)> showKeywordAssociation;
    QString CreateLibraryItem(TMlrLibraryItemCreation aMode, const QString& aParentId) override
    {
        if (createLibraryItem)
            return createLibraryItem(aMode, aParentId);
        // With neither a function nor an earlier holder, the answer is an empty id.
        return FPrevious ? FPrevious->CreateLibraryItem(aMode, aParentId) : QString();
    }
    bool ShowKeywordAssociation(const QString& aKeywordId) override
    {
        if (showKeywordAssociation)
            return showKeywordAssociation(aKeywordId);
        return FPrevious && FPrevious->ShowKeywordAssociation(aKeywordId);
    }
};

// Records every refresh and passes it on to the ribbon.
class RibbonStateRecorder : public StandIn<IMlrRibbonState, &TmodGeneral::RibbonState, &TmodGeneral::SetRibbonState> {
public:
    // One entry per call, in call order: enabling and then disabling leaves {true, false}, so a
    // test sees repeats as well as the last state.
    std::vector<bool> headerField, footerField;
    int allBuilds = 0;
    int pictureInfos = 0;
    QStringList colors;
    void HeaderCustomTextEnabled(bool anEnabled) override
    {
        headerField.push_back(anEnabled);
        if (FPrevious)
            FPrevious->HeaderCustomTextEnabled(anEnabled);
    }
    void FooterCustomTextEnabled(bool anEnabled) override
    {
        footerField.push_back(anEnabled);
        if (FPrevious)
            FPrevious->FooterCustomTextEnabled(anEnabled);
    }
    void AllBuildsPressed() override
    {
        ++allBuilds;
        if (FPrevious)
            FPrevious->AllBuildsPressed();
    }
    void UpdatePictureInfo() override
    {
        ++pictureInfos;
        if (FPrevious)
            FPrevious->UpdatePictureInfo();
    }
    void CurrentColorsChanged(const QString& aPropertyName) override
    {
        colors << aPropertyName;
        if (FPrevious)
            FPrevious->CurrentColorsChanged(aPropertyName);
    }
};

class ActiveDictionariesStandIn
    : public StandIn<IMlrActiveDictionarySource, &TmodGeneral::ActiveDictionarySource, &TmodGeneral::SetActiveDictionarySource> {
public:
    // Read afresh at each call, so a test may change the list between calls; the earlier holder's
    // dictionaries are not mixed in.
    QList<TMlrActiveDictionary> active;
    QList<TMlrActiveDictionary> ActiveDictionaries() override { return active; }
};

} // namespace shelltest
