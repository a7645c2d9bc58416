#pragma once
// The payload of topics copied to the clipboard: the cut flag, then per topic 17 lines in
// this order: idtopics, idparent, order, kind, caption, urllink, urlfile, content (the
// topic's document, with its pictures' bytes, in Base64; empty without content),
// headertext, headerkind, footertext, footerkind, helpid, helpcontext, iconindex,
// visibility and an empty separator. UTF-8 without a byte-order mark, every line ended by
// CR LF; numbers in decimal, null columns as an empty text or 0. The copied topic comes
// first, then its descendants, each before its children, children by their order.
//
// A text that holds a line break, or starts with U+001B, can't stand on its line as it is:
// it is written as U+001B, "b64:" and the Base64 of its UTF-8. Every other text stands as
// it is, so payloads of texts without line breaks are those of every earlier version.
//
// Reading accepts lines ended by CR, LF or CR LF. The first line is a Boolean ("True" or
// "False" in any case, or a number, 0 being false); a line that isn't a number where one
// is due, a first line that isn't a Boolean, a block that ends early and an escaped text
// that isn't Base64 raise EConvertError, and the list is then left empty.

#include "libs/common/MlrException.h"

#include <QString>
#include <QVector>

class QIODevice;

namespace mlr {
MLR_DECLARE_EXCEPTION(EConvertError, Exception);
}

struct TMlrTopicsCopyInfoRec {
    QString caption, content, footertext, headertext, helpid, idparent, idtopics, urlfile, urllink;
    qint32 footerkind = 0, headerkind = 0, helpcontext = 0, iconindex = -1, kind = 0, order = 0, visibility = 0;
    bool operator==(const TMlrTopicsCopyInfoRec&) const = default;
};

class TMlrTopicsCopyInfo {
public:
    QVector<TMlrTopicsCopyInfoRec> aTopicList;
    bool bIsCut = false;

    // Writes at the device's position.
    void WriteToStream(QIODevice& aStream) const;
    // Reads from the device's position to its end.
    void ReadFromStream(QIODevice& aStream);

    static constexpr int kLinesPerTopic = 17;
};
