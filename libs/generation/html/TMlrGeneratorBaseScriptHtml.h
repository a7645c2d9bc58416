#pragma once
// The base of every HTML-based output (web site, CHM, EPUB, Kindle, Qt help): before the
// template scripts run, every generated topic, in tree order and hidden-in-TOC topics
// included, goes between separator items into one temporary document, emptied before each
// topic; its conditional sections and library items are processed there, it is exported to
// HTML and its piece is cut out at once, kept under the topic id followed by "-C". The
// export carries over from topic to topic what it numbers across a document, so the pieces
// and the style sheet (under "_Style", the styles of every topic) are those of one document
// holding all topics. The scripts fetch them through the topics and projects APIs
// (GetHtmlPieceFromTopicPart).
//
// The cut: a topic's HTML is read from its start separator to its last end separator with
// the HTML tokenizer, so markup an HTML code item writes verbatim (an unclosed comment or
// PHP block, text that looks like a separator) stays inside its topic; a comment or PHP
// block left open is closed at the topic's end, with a warning naming the topic. Each piece
// is appended as the tokenizer gives it, except that links get their href rewritten
// (entities decoded, percent sequences decoded until nothing changes, encoded again as
// UTF-8, "&" written back as "&amp;"; for CHM the blanks fixed), line breaks are written
// "<source/>", and for CHM with SaveImgSizeAsInches pictures get their pixel sizes as
// inches in their style.
//
// Lives above the editor (it builds the document through TMlrEditor); the generator base
// stays on QtCore.

#include "libs/generation/TMlrGeneratorBaseScript.h"
#include "libs/platform/richtext/RichHtml.h"

#include <QHash>
#include <QStringList>

class QWidget;

class TMlrGeneratorBaseScriptHtml : public TMlrGeneratorBaseScript {
public:
    TMlrGeneratorBaseScriptHtml();
    ~TMlrGeneratorBaseScriptHtml() override;

    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override;
    TMlrGeneratorFamily GeneratorFamily() const override { return TMlrGeneratorFamily::Html; }
    // The piece stored under the key; empty when there is none (outside a run too).
    QString GetHtmlPieceFromTopicPart(const QString& aTopicPart) const override;
    // Set at each run from [config] of the merged template's template.info
    // ("linkformattopic", "linkformatanchor"); missing or empty: "%helpid%.html" and
    // "%helpid%.html#%anchorname%".
    QString LinkFormatTopic() const override { return FLinkFormatTopic; }
    QString LinkFormatAnchor() const override { return FLinkFormatAnchor; }

protected:
    // Appends to the piece under the key, creating it; an empty key is ignored. The piece
    // being cut (FHtmlCurrentPiece) is put together in FCutPiece and stored when whole.
    virtual void AddHtmlPiece(const QString& aKey, QStringView aHtml);
    // Called with the empty temporary editor before the topics go in.
    virtual void DoBeforeAddTopics(QObject* anEditor) {}
    // With FontSizeAsPercent: every whole-point font size but the first (when the normal
    // style is exported) becomes a percentage of FDefaultFontSize.
    virtual void DoProcessCss(QString& aCss);
    // Around the cut. The tokenizer decodes no references at all, so there is no entity
    // table to empty and restore: both are empty here, kept for the later outputs.
    virtual void DoBeforeParseHtml() {}
    virtual void DoAfterParseHtml() {}

    bool DoBeforeCompile() override;
    bool DoAfterCompile() override;

    // Cuts a topic's piece out of the HTML of the topic between its separators.
    void WalkSeparators(const QString& aTopicId);
    void CutTopic(const QString& aTopicId, const QString& aHtml);
    // A template variable of the running build as a Boolean; the class's own default when
    // the template's list lacks it.
    bool SettingIsTrue(const QString& anId) const;

    int FDefaultFontSize = 10;
    bool FFirstReplace = false;
    QString FHtmlCurrentPiece;

private:
    void ReadLinkFormats();
    void CutStretch(const QString& aTopicId, QStringView aStretch);
    void RenumberPieces(const QStringList& aTopicIds, const mlr::richtext::StyleClassNumbers& aNumbers);
    QString RewriteLink(QStringView aCode, QStringView aHref) const;
    QString ImgWithInches(QStringView aCode) const;

    // A piece as kept until the templates are done: its Latin-1 bytes where every character
    // has one (most pages; half the room of the text, and a large site holds every topic's
    // piece at once), else the text itself.
    class TStoredPiece {
    public:
        TStoredPiece() = default;
        explicit TStoredPiece(QStringView aText);
        QString Text() const { return FWide.isNull() ? QString::fromLatin1(FNarrow) : FWide; }
        bool IsEmpty() const { return FNarrow.isEmpty() && FWide.isEmpty(); }

    private:
        QByteArray FNarrow;
        QString FWide;
    };
    QHash<QString, TStoredPiece> FHtmlPieces;
    // Where the cut puts a topic's piece together.
    QString FCutPiece;
    QString FLinkFormatTopic;
    QString FLinkFormatAnchor;
    // Of the running cut: CHM rules, and inches for picture sizes.
    bool FChm = false;
    bool FImgInches = false;
};
