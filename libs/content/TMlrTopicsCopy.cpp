/*
 * Turns a cut flag and a list of topics into line-based UTF-8 text and back. Writing passes free
 * texts through Field, which keeps each on one line, and sends the finished text to the device in
 * a single write. Reading takes all remaining bytes, cuts them with SplitLines and hands the lines
 * to BoolOf, TextOf and IntOf, which throw on bad input. Both directions spell out the field order
 * by hand, so they have to change together.
 */
#include "libs/content/TMlrTopicsCopy.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QStringList>

namespace {

constexpr QChar kEscape(0x1B);
const QLatin1String kEscapedPrefix("b64:");

QString Field(const QString& aText)
{
    // A leading U+001B is escaped too, or TextOf would take the plain text for an escaped one. The
    // text "a", LF, "b" becomes U+001B followed by b64:YQpi.
    if (!aText.contains(QLatin1Char('\r')) && !aText.contains(QLatin1Char('\n')) && !aText.startsWith(kEscape))
        return aText;
    return kEscape + kEscapedPrefix + QString::fromLatin1(aText.toUtf8().toBase64());
}

QString TextOf(const QString& aLine)
{
    if (!aLine.startsWith(kEscape))
        return aLine;
    const QString encoded = aLine.mid(1);
    if (!encoded.startsWith(kEscapedPrefix))
        throw mlr::EConvertError(QStringLiteral("'%1' is not a valid escaped text").arg(encoded));
    // Without the abort flag Qt skips characters outside the Base64 alphabet, and a damaged text
    // would pass as a different one.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.mid(kEscapedPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // fromUtf8 would silently replace malformed bytes, so they are refused before the conversion.
    if (!decoded || !decoded.decoded.isValidUtf8())
        throw mlr::EConvertError(QStringLiteral("'%1' is not a valid escaped text").arg(encoded));
    return QString::fromUtf8(decoded.decoded);
}

// The platform's text to integer conversion: decimal, optionally signed, blanks around it
// refused as they are there.
qint32 IntOf(const QString& aLine)
{
    bool ok = false;
    const qint32 value = aLine.toInt(&ok);
    // toInt ignores surrounding blanks, so the comparison with the trimmed line is what refuses "
    // 5"; 2147483648 overflows and clears ok.
    if (!ok || aLine.trimmed() != aLine)
        throw mlr::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aLine));
    return value;
}

bool BoolOf(const QString& aLine)
{
    if (aLine.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (aLine.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // "-1" and "0.5" count as true, "0.0" as false; an empty line, which value(0) also yields for
    // an empty payload, is refused.
    bool ok = false;
    const double number = aLine.toDouble(&ok);
    if (!ok || aLine.trimmed() != aLine)
        throw mlr::EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(aLine));
    return number != 0;
}

QStringList SplitLines(const QString& aText)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << aText.mid(start, i - start);
        // Skipping the LF of a CR LF keeps it from adding an empty line that would shift the
        // fields after it.
        if (c == QLatin1Char('\r') && i + 1 < aText.size() && aText[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A break at the very end adds no empty line, so n written topics split into 1 + 17n lines.
    if (start < aText.size())
        lines << aText.mid(start);
    return lines;
}

} // namespace

void TMlrTopicsCopyInfo::WriteToStream(QIODevice& aStream) const
{
    QString text;
    const auto line = [&text](const QString& aLine) { text += aLine + QLatin1String("\r\n"); };
    const auto number = [&line](qint32 aValue) { line(QString::number(aValue)); };
    line(bIsCut ? QStringLiteral("True") : QStringLiteral("False"));
    for (const TMlrTopicsCopyInfoRec& r : aTopicList) {
        line(Field(r.idtopics));
        line(Field(r.idparent));
        number(r.order);
        number(r.kind);
        line(Field(r.caption));
        line(Field(r.urllink));
        line(Field(r.urlfile));
        line(Field(r.content));
        line(Field(r.headertext));
        number(r.headerkind);
        line(Field(r.footertext));
        number(r.footerkind);
        line(Field(r.helpid));
        number(r.helpcontext);
        number(r.iconindex);
        number(r.visibility);
        line(QString());
    }
    const QByteArray bytes = text.toUtf8();
    if (aStream.write(bytes) != bytes.size())
        throw mlr::EFileError(QStringLiteral("The topics couldn't be written: %1").arg(aStream.errorString()));
}

void TMlrTopicsCopyInfo::ReadFromStream(QIODevice& aStream)
{
    aTopicList.clear();
    QByteArray bytes = aStream.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless turns a sequence cut off at the end into an error. Storing the result in a QString
    // runs the decoding, which must happen before hasError is asked.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw mlr::EConvertError(QStringLiteral("The copied topics are not UTF-8 text"));
    const QStringList lines = SplitLines(text);
    QVector<TMlrTopicsCopyInfoRec> list;
    const bool cut = BoolOf(lines.value(0));
    // Two topics make 35 lines: blocks start at 1 and 18, and 35 ends the loop. Without the last
    // separator, 34 - 18 = 16 lines still suffice.
    for (qsizetype at = 1; at < lines.size(); at += kLinesPerTopic) {
        // The last block may lack its separator; any other line missing is a damaged payload.
        if (lines.size() - at < kLinesPerTopic - 1)
            throw mlr::EConvertError(QStringLiteral("The copied topics end inside the topic on line %1").arg(at + 1));
        qsizetype i = at;
        // Each call moves i on by one, so the reads below must stay in the order WriteToStream
        // uses; the separator is skipped unchecked.
        const auto next = [&] { return lines[i++]; };
        TMlrTopicsCopyInfoRec r;
        r.idtopics = TextOf(next());
        r.idparent = TextOf(next());
        r.order = IntOf(next());
        r.kind = IntOf(next());
        r.caption = TextOf(next());
        r.urllink = TextOf(next());
        r.urlfile = TextOf(next());
        r.content = TextOf(next());
        r.headertext = TextOf(next());
        r.headerkind = IntOf(next());
        r.footertext = TextOf(next());
        r.footerkind = IntOf(next());
        r.helpid = TextOf(next());
        r.helpcontext = IntOf(next());
        r.iconindex = IntOf(next());
        r.visibility = IntOf(next());
        list << r;
    }
    // Both members are set only after the last block has parsed, so a failure leaves bIsCut as it
    // was.
    aTopicList = std::move(list);
    bIsCut = cut;
}
