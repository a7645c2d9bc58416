/*
 * Imports a compiled HTML help file: an external tool unpacks it into a work folder, and the
 * contents, string and help context files found there are read into memory. DoImport runs its
 * steps in a fixed order, because later ones use what earlier ones leave in the object: the output
 * folder, the code page, the contents tree, then the strings that tie help contexts to tree
 * entries. Contents and index go through one sitemap reader, which decodes the bytes, parses them
 * as HTML and turns list nesting into a tree. ImportIndex is a separate step that needs the folder
 * and code page already set.
 */
#include "libs/import/TMlrImporterChm.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/import/MlrImportLoad.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/html/MlrHtmlParse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <gumbo.h>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrImporterChm", aText); }

// False for a folder, a missing file or one that can't be opened, with aBytes left as it was; an
// empty file is a success.
bool ReadWhole(const QString& aPath, QByteArray& aBytes)
{
    QFile f(aPath);
    if (!QFileInfo(aPath).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    aBytes = f.readAll();
    return true;
}

// Reads four bytes, lowest first: 09 04 00 00 gives 0x409. The caller must have checked that at +
// 4 lies within b. The unsigned cast keeps bytes from 0x80 up from being sign-extended into the
// higher ones.
quint32 U32At(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// A code page without a decoder of that name is read as windows-1252, so the caller gets text in
// any case.
QString Decode(const QByteArray& aBytes, int aCodePage)
{
    QStringDecoder decoder(QStringLiteral("windows-%1").arg(aCodePage).toLatin1().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder("windows-1252");
    return decoder.decode(aBytes);
}

QString ParamAttribute(const GumboElement& anElement, const char* aName)
{
    const GumboAttribute* a = gumbo_get_attribute(&anElement.attributes, aName);
    return a ? QString::fromUtf8(a->value) : QString();
}

// One entry of a contents or index file: its names and pages in the order given.
struct TSitemapEntry {
    // Both lists may be empty or hold several values, since an entry can repeat its Name and Local
    // parameters; the contents take the last of each, the index the first name and every page.
    QStringList names, locals;
};

// A contents or index file read into a tree (UL nesting gives the levels); false, with
// the reason, when it nests deeper than any parse should go, which is refused rather than
// read in part (a tree that isn't the book's).
bool ReadSitemap(const QByteArray& aBytes, int aCodePage, TMlrTocTree<TSitemapEntry>& aTree, QString& anError)
{
    aTree.Clear();
    const QByteArray utf8 = TMlrImporterChm::DecodeHhc(aBytes, aCodePage).toUtf8();
    // The walk below recurses once per nesting level, so a document nested too deeply has to be
    // turned away before it starts.
    const mlr::html::ParsedHtml parsed = mlr::html::ParseHtml(utf8, {.refuseTooDeep = true});
    if (!parsed.Ok()) {
        anError = parsed.Error();
        return false;
    }
    // current is the entry last added or climbed back to, opened says that a list has started with
    // no entry in it yet. The first object after a list start becomes a child of current, later
    // ones its siblings. For A, a nested list of B and C, then D: A is a root, the list sets
    // opened, B goes below A, C takes B's parent, the list's end climbs from C to A, and D becomes
    // a root beside A. Objects before the first list are ignored.
    bool seenList = false, opened = false;
    int current = -1;
    // The tags in document order: OBJECT and PARAM start tags, UL start and end tags.
    std::function<void(const GumboNode*)> walk = [&](const GumboNode* aNode) {
        if (aNode->type != GUMBO_NODE_ELEMENT && aNode->type != GUMBO_NODE_TEMPLATE)
            return;
        const GumboElement& el = aNode->v.element;
        const bool list = el.tag == GUMBO_TAG_UL;
        if (seenList) {
            if (el.tag == GUMBO_TAG_OBJECT) {
                if (opened) {
                    current = aTree.Add(current);
                    opened = false;
                } else {
                    current = aTree.Add(current < 0 ? -1 : aTree.Parent(current));
                }
            } else if (el.tag == GUMBO_TAG_PARAM && current >= 0) {
                // The parser has already visited the enclosing object, so current is the entry
                // these parameters belong to.
                const QString name = ParamAttribute(el, "name").toUpper();
                if (name == QLatin1String("NAME"))
                    aTree.Item(current).names << ParamAttribute(el, "value");
                else if (name == QLatin1String("LOCAL"))
                    aTree.Item(current).locals << ParamAttribute(el, "value");
            } else if (list) {
                opened = true;
            }
        } else if (list) {
            seenList = true;
        }
        for (unsigned i = 0; i < el.children.length; ++i)
            walk(static_cast<const GumboNode*>(el.children.data[i]));
        if (list && seenList) {
            // A list that held no entry never moved current down, so climbing here would put the
            // following entries one level too high.
            if (!opened && current >= 0)
                current = aTree.Parent(current);
            opened = false;
        }
    };
    walk(parsed.Root());
    return true;
}

// The first file of the work folder whose name ends so, in byte order, any case.
QString FirstFileEnding(const QString& aFolder, const QString& anEnd)
{
    // Hidden files are asked for because on Unix a name starting with a dot would otherwise be
    // left out.
    QStringList names = QDir(aFolder).entryList(QDir::Files | QDir::Hidden);
    // Sorting by code unit makes the pick independent of entryList's own order: B.hhc wins over
    // a.hhc.
    std::sort(names.begin(), names.end());
    for (const QString& n : names)
        if (n.endsWith(anEnd, Qt::CaseInsensitive))
            return n;
    return {};
}

} // namespace

TMlrImporterChm::TMlrImporterChm(const QString& aFileName)
    : TMlrImporterTocOf(aFileName), FOptionsSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>())
{
}

TMlrImporterChm::~TMlrImporterChm() = default;

bool TMlrImporterChm::DoImport()
{
    if (!QFileInfo(FileName()).isFile()) {
        DoError(Tr("Error importing file - Input file doesn't exist"));
        return false;
    }
    QString output;
    if (!Decompile(output)) {
        DoError(Tr("Error importing CHM file - Can't decompile the CHM file") + QStringLiteral("\r\n") + output);
        return false;
    }
    QByteArray system;
    // Must be known before any contents, index or string file is decoded; without a readable
    // #SYSTEM it is 1252.
    FCodePage = ReadWhole(OutputPath() + QStringLiteral("#SYSTEM"), system) ? CodePageOfSystemFile(system) : 1252;

    DoLog(Tr("Parsing table of contents file") + QStringLiteral("..."), -1, -1);
    FTocTree.Clear();
    const QString hhc = FirstFileEnding(OutputPath(), QStringLiteral(".hhc"));
    QByteArray bytes;
    // A missing contents file is reported but the import goes on with an empty tree, whereas one
    // that can't be parsed ends it.
    if (hhc.isEmpty() || !ReadWhole(OutputPath() + hhc, bytes))
        DoError(Tr("Error importing CHM file - Table of contents file doesn't exist"));
    else if (!ParseTableOfContents(bytes)) {
        DoError(Tr("Error importing CHM file - Can't process the table of contents file") + QStringLiteral(": ") + FTocError);
        return false;
    }

    DoLog(Tr("Parsing string file") + QStringLiteral("..."), -1, -1);
    QByteArray strings;
    // Help contexts refer to pages by their offset in #STRINGS, so without that file #IVB isn't
    // read at all. Both come after the contents, whose entries receive the contexts.
    if (ReadWhole(OutputPath() + QStringLiteral("#STRINGS"), strings)) {
        ParseStrings(strings, FCodePage);
        DoLog(Tr("Parsing IVB file") + QStringLiteral("..."), -1, -1);
        QByteArray ivb;
        if (ReadWhole(OutputPath() + QStringLiteral("#IVB"), ivb))
            ParseHelpContexts(ivb);
    }
    return true;
}

bool TMlrImporterChm::Decompile(QString& anOutput)
{
    DoLog(Tr("Decompiling CHM file") + QStringLiteral("..."), -1, -1);
    // The system's decompiler when the setting asks for it (it knows nothing of help
    // contexts), else the program's own extractor.
    const bool system = FOptionsSettings && FOptionsSettings->GetChmDecompilerUseSystem();
    const QString vendors =
        FOptionsSettings ? FOptionsSettings->GetVendorsSystemPath() : mlr::GetProgramFolder() + QStringLiteral("Vendors/");
    // system is true only when the settings exist, so this dereference can't meet a null pointer.
    const QString tool = system ? FOptionsSettings->GetChmDecompilerSystemPath()
                                : mlr::AddTrailingDelimiter(vendors) + QStringLiteral("mlr-chmextract");
    // Checked before the output folder is touched, so a missing tool doesn't cost the folder its
    // files.
    if (tool.isEmpty() || !QFileInfo(tool).isExecutable()) {
        if (system)
            anOutput = Tr("The system's CHM decompiler (extract_chmLib) isn't installed.");
        return false;
    }
    QString folder = OutputPath();
    if (!folder.isEmpty()) {
        if (!QFileInfo(folder).isDir())
            return false;
        // A folder set by the caller loses its previous content here. The path is made absolute,
        // like the source file's below, so that it holds whatever directory the tool runs in.
        folder = mlr::AddTrailingDelimiter(QFileInfo(folder).absoluteFilePath());
        mlr::EmptyDirectory(folder);
    } else {
        // A folder of its own: in a shared one an import would empty files others still use.
        folder = MlrImportFreshWorkFolder(QStringLiteral("chm"));
        if (folder.isEmpty())
            return false;
    }
    // Later steps append names such as #SYSTEM straight to OutputPath, so the folder must end with
    // a delimiter.
    SetOutputPath(folder);
    const QString chm = QFileInfo(FileName()).absoluteFilePath();
    return mlr::RunProcessAndCaptureOutput(QFileInfo(tool).absolutePath(), tool,
                                           system ? QStringList{chm, folder} : QStringList{QStringLiteral("extractall"), chm, folder},
                                           anOutput);
}

int TMlrImporterChm::CodePageOfSystemFile(const QByteArray& aSystem)
{
    // A version, then records of a 16-bit code, a 16-bit length and the data; code 4
    // starts with the locale id.
    qsizetype at = 4;
    while (at + 4 <= aSystem.size()) {
        const int code = static_cast<unsigned char>(aSystem[at]) | (static_cast<unsigned char>(aSystem[at + 1]) << 8);
        const int length = static_cast<unsigned char>(aSystem[at + 2]) | (static_cast<unsigned char>(aSystem[at + 3]) << 8);
        at += 4;
        // A record that claims more data than the file holds ends the search, and the result is
        // 1252.
        if (at + length > aSystem.size())
            break;
        if (code == 4 && length >= 4) {
            // Only the low 16 bits are compared with the table, so 09 04 00 00 looks up 0x409.
            const int lcid = static_cast<int>(U32At(aSystem, at) & 0xffff);
            for (const mlr::TMlrLocaleRow& row : mlr::LocaleTable)
                if (row.Lcid == lcid)
                    return row.CodePageId > 0 ? row.CodePageId : 1252;
            return 1252;
        }
        at += length;
    }
    return 1252;
}

QString TMlrImporterChm::DecodeHhc(const QByteArray& aBytes, int aCodePage)
{
    // The order goes from the surest evidence to the weakest: a byte order mark, a declared
    // charset, bytes that are valid UTF-8, and last the help file's code page. A declared charset
    // without a decoder is passed over.
    if (auto bom = QStringConverter::encodingForData(aBytes))
        return QStringDecoder(*bom).decode(aBytes);
    static const QRegularExpression charset(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps every byte to one character, so the tag can be searched for before the encoding
    // is known.
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(aBytes.left(8192)));
    if (m.hasMatch()) {
        QStringDecoder declared(m.captured(1).toLatin1().constData());
        if (declared.isValid())
            return declared.decode(aBytes);
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(aBytes);
    if (!utf8.hasError())
        return text;
    return Decode(aBytes, aCodePage);
}

bool TMlrImporterChm::ParseTableOfContents(const QByteArray& aHhc)
{
    FTocTree.Clear();
    FTocError.clear();
    TMlrTocTree<TSitemapEntry> sitemap;
    if (!ReadSitemap(aHhc, FCodePage, sitemap, FTocError))
        return false;
    // An entry's last name and page count, as a contents file is read.
    for (int i = 0; i < sitemap.Count(); ++i) {
        const TSitemapEntry& entry = sitemap.Item(i);
        TChmTOCItem item;
        // With no names the index is -1, for which value() returns an empty string; the same goes
        // for the pages.
        item.sName = entry.names.value(entry.names.size() - 1);
        const QString local = entry.locals.value(entry.locals.size() - 1);
        // Splits at the first # only: "a.htm#x#y" gives the page "a.htm" and the anchor "x#y".
        // Help contexts and PageFile need the page without its anchor.
        item.sUrl = local.section(QLatin1Char('#'), 0, 0);
        item.sAnchor = local.section(QLatin1Char('#'), 1);
        // Entries are copied in index order into a cleared tree, so a parent has the same index in
        // both trees and is there before its children.
        FTocTree.Add(sitemap.Parent(i), item);
    }
    return true;
}

void TMlrImporterChm::ImportIndex()
{
    // The index (the first "*.hhk", any case): each keyword, below the keyword it is listed
    // under, with the topics of its pages, as the WinHelp importer keeps a help file's.
    const QString hhk = FirstFileEnding(OutputPath(), QStringLiteral(".hhk"));
    QByteArray bytes;
    TMlrTocTree<TSitemapEntry> index;
    QString error;
    if (hhk.isEmpty() || !ReadWhole(OutputPath() + hhk, bytes) || !ReadSitemap(bytes, FCodePage, index, error))
        return;
    DoLog(Tr("Importing the index") + QStringLiteral("..."), -1, -1);
    std::vector<QStringList> paths(static_cast<size_t>(index.Count()));
    // Each path extends its parent's, so parents have to come first: "Margins" below "Print" gets
    // the path Print, Margins.
    for (int i : index.TreeOrder()) {
        const TSitemapEntry& entry = index.Item(i);
        const int parent = index.Parent(i);
        paths[static_cast<size_t>(i)] = (parent < 0 ? QStringList() : paths[static_cast<size_t>(parent)]) << entry.names.value(0).trimmed();
        QStringList topics;
        for (const QString& local : entry.locals) {
            QString anchor;
            // Pages without a topic are dropped, and a topic reached through several pages is
            // listed once.
            if (const QString topic = TopicOfTarget(local, anchor); !topic.isEmpty() && !topics.contains(topic))
                topics << topic;
        }
        MlrImportKeyword(paths[static_cast<size_t>(i)], topics);
    }
}

// Keys each zero-terminated string by the offset of its first byte, which is how #IVB refers to
// it. The bytes 00 'a' 'b' 00 'c' 00 give an empty string at 0, "ab" at 1 and "c" at 4. Bytes
// after the last zero are not stored.
void TMlrImporterChm::ParseStrings(const QByteArray& aBytes, int aCodePage)
{
    FStringList.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < aBytes.size(); ++i)
        if (aBytes[i] == 0) {
            FStringList[static_cast<quint32>(start)] = Decode(aBytes.mid(start, i - start), aCodePage);
            start = i + 1;
        }
}

void TMlrImporterChm::ParseHelpContexts(const QByteArray& aIvb)
{
    if (aIvb.size() <= 4)
        return;
    // Taken once, as the loop changes entries but adds none.
    const std::vector<int> order = FTocTree.TreeOrder();
    // After the first four bytes come records of eight: the context number, then a string offset.
    // An incomplete last record is ignored.
    for (qsizetype at = 4; at + 8 <= aIvb.size(); at += 8) {
        const qint32 context = static_cast<qint32>(U32At(aIvb, at));
        const auto text = FStringList.find(U32At(aIvb, at + 4));
        if (text == FStringList.end())
            continue;
        // Only the first entry in tree order with exactly this page, case included, gets the
        // number; a later record for the same page replaces it.
        for (int i : order)
            if (FTocTree.Item(i).sUrl == text->second) {
                FTocTree.Item(i).nHelpContext = context;
                break;
            }
    }
}

QString TMlrImporterChm::PageFile(const TMlrTocItem& anItem) const
{
    return MlrImportFindFile(OutputPath(), QString(), anItem.sUrl);
}
