#pragma once
// A WinHelp file (.hlp) made into topics. The program's own decoder (the helper program
// Vendors/mlr-hlpdecode, run as a process of its own so that a fault on a hostile file is an
// error and not the end of the program) writes the help project into the work folder:
// <name>.hpj (title, copyright, content files, context numbers), <name>.rtf and the bitmaps.
// The importer reads the project file, loads each content file keeping footnotes and hidden
// text, makes picture library items of the bitmaps where "{bmc|bml|bmr name}" stands, cuts
// the document into topics at page breaks by the "#", "$" and "K" footnotes, turns jumps
// (hidden text after the jump's words) into topic links and stores each topic's content.
// The topics are appended at the top level under the project topic, in document order.
//
// Besides what a one-pass walk would give: a last topic with one footnote (a pop-up without
// title) is made too; the contents step walks only the topics found in the file it parses;
// each bitmap becomes one library item per import (a PNG when the project compresses
// included pictures); a topic gets a help context only when the project file gave it one.
#include "libs/import/TMlrImporterBase.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <set>
#include <vector>

class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceGraphics;

namespace mlr::richtext {
class MlrRichDocument;
class RichItems;
class RichStyle;
}

// One WinHelp topic id and what the import learnt of it.
class TMlrImporterHlpTopicInfo {
public:
    QString Help_TopicId;
    QString Help_TopicName;
    QStringList Help_TopicKeywords;
    int Help_TopicContextNb = -1;
    QString MLR_TopicId;
    int RVF_Title_StartItemNo = -1;
};

class TMlrImporterHlpTopicInfoList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TMlrImporterHlpTopicInfo& operator[](int anIndex) { return *FItems[static_cast<size_t>(anIndex)]; }
    const TMlrImporterHlpTopicInfo& operator[](int anIndex) const { return *FItems[static_cast<size_t>(anIndex)]; }
    void Clear()
    {
        FItems.clear();
        FIndex.clear();
    }
    // The entry of that id (letters A to Z folded), -1 when none.
    int GetTopicIndex(const QString& aHelpTopicId) const;
    // That entry, or a new one appended with the id.
    int CreateOrGetTopic(const QString& aHelpTopicId);
    void SetTopic_Help_TopicContextNb(const QString& aHelpTopicId, int aValue);
    // Splits at ";" and appends each trimmed, non-empty part.
    void SetTopic_Help_TopicKeywords(const QString& aHelpTopicId, const QString& aValue);
    void SetTopic_Help_TopicName(const QString& aHelpTopicId, const QString& aValue);
    void SetTopic_MLR_TopicId(const QString& aHelpTopicId, const QString& aValue);
    void SetTopic_RVF_Title_Position(const QString& aHelpTopicId, int anItemNo);

private:
    std::vector<std::unique_ptr<TMlrImporterHlpTopicInfo>> FItems;
    // Entry by id with the letters A to Z folded: a lookup for every topic and jump.
    std::map<QString, int> FIndex;
};

class TMlrImporterHlp : public TMlrImporterBase {
public:
    explicit TMlrImporterHlp(const QString& aFileName);
    ~TMlrImporterHlp() override;

    const TMlrImporterHlpTopicInfoList& TopicList() const { return FTopicList; }
    const QStringList& RtfFiles() const { return FRtfFiles; }

    // The target of item i's jump: "topiclink,<topic id>" when the item after it is hidden
    // text naming a known topic id, else empty.
    QString DoGetLinkTitle(const mlr::richtext::RichStyle& aStyle, mlr::richtext::RichItems& anItems, int anItemNo);
    // The text after the first "#" (all of it without one) up to the first ">", trimmed:
    // SETUP>main gives SETUP.
    static QString DoGetValidLink(const QString& aText);

protected:
    bool DoImport() override;
    // Runs the decoder into the work folder (OutputPath, else a fresh volatile folder, stored
    // into OutputPath), emptied first. False with the decoder's output on failure; a missing
    // decoder fails with no output.
    bool DoDecompileHlp(QString& anOutput);
    void DoParseHPJFile();
    void DoParseRTFFiles();
    // Raises when the file can't be loaded, after telling the user.
    void DoParseRTFFile(const QString& aFileName);

    QString WorkFile(const QString& anExtension) const;

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceGraphics> FSvcGraphics;
    TMlrImporterHlpTopicInfoList FTopicList;
    QStringList FRtfFiles;

private:
    // What the walks need of an item of the document's top level, read once: the steps after
    // the pictures change formats and flags, never lengths.
    struct TItem {
        bool text = false;
        bool hidden = false;
        bool picture = false;
        bool footnote = false;
        bool breaksPage = false;
        int start = 0, end = 0;
    };
    void DoPictures(mlr::richtext::MlrRichDocument& aView);
    void DoMakeTopic(mlr::richtext::RichItems& anItems, const std::vector<TItem>& aWalk, int aStart, std::set<int>& aMade);
    void DoKeywords(const QString& aTopicId, const QStringList& aKeywords);
    void DoJumps(mlr::richtext::MlrRichDocument& aView, const std::vector<TItem>& aWalk);
    void DoContents(mlr::richtext::MlrRichDocument& aView, std::vector<TItem>& aWalk, const std::set<int>& aMade);
    template <typename F>
    auto Logged(const char* aMethod, std::initializer_list<QString> anArgs, F&& aBody) -> decltype(aBody());

    // The bitmaps made library items during this import, by file name.
    std::map<QString, QString> FPictureItems;
};
