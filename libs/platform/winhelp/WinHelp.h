#pragma once
// Our own decoder of WinHelp help files (.hlp of WinHelp 3.0, 3.1 and 4.0), written from the
// format's public description. It reads the internal file system, |SYSTEM, |FONT, |TOPIC (LZ77
// per block, phrase compression of either kind), |CONTEXT, |TTLBTREE, |KWBTREE with |KWDATA,
// |CTXOMAP and the |bmN pictures, and writes what a help compiler would have been given:
//   <name>.hpj  UTF-8; [OPTIONS] TITLE= and COPYRIGHT=, [FILES] <name>.rtf, [MAP] "name number";
//   <name>.rtf  topics separated by \page, each opened by its "#", "$" and "K" footnotes; jumps as
//               double-underlined text followed by {\v name} (pop-ups single underline; into
//               another file name@file, into a window name>window, both name@file>window);
//               pictures as the literal text {bmc bmN.bmp}; tables as RTF rows; text in the
//               file's code page (\ansicpg, \'xx); macros dropped, their hotspot text kept;
//   bmN.bmp     the first picture of each |bmN (and embeddedN.bmp for pictures stored in the text).
// Help files keep context strings only as hashes, so every topic name is "CTX_" and the hash in
// eight hex digits, the same in its "#" footnote, every jump and [MAP]; a topic that no context
// reaches (every topic of a WinHelp 3.0 file, whose jumps go by topic number) is named "TOPIC_"
// and its index, and a 3.0 jump to a number no topic has "TOPIC_NUMBER_" and that number.
// Metafile pictures are drawn by the caller's renderer (the helper program uses the metafile
// layer); without one they are not written.
//
// Hostile input is expected: every count, offset and length is checked against what remains, B+
// tree links are followed with a visited set and page and level caps, decompression stops at the
// size the format allows and a reference before the start is refused. A fault raises HlpError
// whose text is the reason, e.g. "|TOPIC block 3: LZ77 reference before the block start". Only
// names made here become file names.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace mlr::winhelp {

class HlpError : public std::runtime_error {
public:
    explicit HlpError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
    QString Reason() const { return QString::fromStdString(what()); }
};

// The LZ77 variant of help files: a flag byte whose bits (lowest first) say whether a literal
// byte or a 16-bit reference (12 bits distance - 1, 4 bits length - 3) follows. Output stops at
// `cap` bytes; a reference before the start of the output raises "<where>: LZ77 reference before
// the block start".
QByteArray Lz77Decompress(const QByteArray& data, qsizetype cap, const QString& where);
// Run-length packing of pictures: n < 0x80 repeats the next byte n times, else n & 0x7F bytes
// are copied. Output stops at `cap` bytes.
QByteArray RunLenDecompress(const QByteArray& data, qsizetype cap, const QString& where);

// The context hash of a context string, as the help compilers compute it.
uint32_t ContextHash(const QByteArray& name);

// The name a topic is known by: "CTX_" and the context hash in eight upper-case hex digits.
QString ContextName(uint32_t hash);

// The internal file system: the file names in directory order and their bytes.
struct HlpInternalFile {
    QByteArray name;
    QByteArray data;
};
QList<HlpInternalFile> ReadInternalFiles(const QByteArray& helpFile);

struct HlpTopic {
    QString name;           // "CTX_0123ABCD" or "TOPIC_n"
    QByteArray title;       // in the file's code page
    QList<QByteArray> keywords;
    QByteArray rtf;         // the topic's body as RTF, without footnotes
    QByteArray text;        // the body as plain text in the code page, paragraphs ended by '\n'
};

struct HlpPicture {
    QString fileName;       // "bm3.bmp", made here
    QByteArray bmp;         // a complete BMP file
    QByteArray metafile;    // or, for a metafile, a placeable WMF (bmp empty until drawn)
};

// Draws a placeable WMF into a BMP file's bytes (empty when it can't). The decoder stays on
// QtCore; the helper program passes one built on the metafile layer.
using MetafileRenderer = std::function<QByteArray(const QByteArray& placeableWmf)>;

struct HlpMapEntry {
    QString name;
    int32_t number = 0;
};

struct HlpDocument {
    int version = 0;        // the |SYSTEM minor version: 15 (3.0), 21 (3.1), 33 (4.0)
    QByteArray title;       // in the file's code page
    QByteArray copyright;
    int codePage = 1252;
    QByteArray fontTable;   // RTF \fonttbl group
    QByteArray colorTable;  // RTF \colortbl group
    QList<HlpTopic> topics;
    QList<HlpPicture> pictures;
    QList<HlpMapEntry> map;
};

// Decodes a whole help file held in memory.
HlpDocument DecodeHelpFile(const QByteArray& helpFile);

// Writes <baseName>.hpj, <baseName>.rtf and the pictures into `folder` (which must exist);
// metafiles only through `render`, and only when it draws them. Raises HlpError when a file
// cannot be written.
void WriteHelpProject(const HlpDocument& doc, const QString& folder, const QString& baseName,
                      const MetafileRenderer& render = {});

// The whole run of the helper program: reads `helpFilePath`, decodes it and writes the output
// named after the help file into `folder`.
void DecompileHelpFile(const QString& helpFilePath, const QString& folder, const MetafileRenderer& render = {});

} // namespace mlr::winhelp
