// Fuzz target of the topic clipboard payload reader: what another program put on the
// clipboard is read; a payload that reads is written again and must read back the same.
#include "libs/content/TMlrTopicsCopy.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>
#include <cstdio>

namespace {

// A cut topic with a child: every column set, a caption with a line break (escaped) and
// content in Base64.
mlr::fuzz::Seeds MakeSeeds()
{
    TMlrTopicsCopyInfo info;
    info.bIsCut = true;
    TMlrTopicsCopyInfoRec parent;
    parent.idtopics = QStringLiteral("T1");
    parent.caption = QStringLiteral("Getting started");
    parent.content = QString::fromLatin1(QByteArray("\xd9\xd9\xf7").toBase64());
    parent.helpid = QStringLiteral("getting_started");
    parent.helpcontext = 1000;
    parent.kind = 1;
    TMlrTopicsCopyInfoRec child = parent;
    child.idtopics = QStringLiteral("T2");
    child.idparent = parent.idtopics;
    child.caption = QStringLiteral("Two\r\nlines");
    child.urllink = QStringLiteral("https://example.org/");
    child.headertext = QStringLiteral("\x1b starts with escape");
    child.order = 1;
    child.iconindex = 4;
    info.aTopicList = {parent, child};
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    info.WriteToStream(out);
    return {{QStringLiteral("two-topics"), bytes}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::WriteSeedsIfAsked(MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = mlr::fuzz::Bytes(data, size);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TMlrTopicsCopyInfo info;
    try {
        info.ReadFromStream(in);
    } catch (const mlr::EConvertError&) {
        if (!info.aTopicList.isEmpty()) {
            std::fputs("payload: a refused payload left topics\n", stderr);
            std::abort();
        }
        return 0;
    }
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    info.WriteToStream(out);
    out.close();
    out.open(QIODevice::ReadOnly);
    TMlrTopicsCopyInfo again;
    try {
        again.ReadFromStream(out);
    } catch (const mlr::EConvertError& e) {
        std::fprintf(stderr, "payload: what was written can't be read: %s\n", e.what());
        std::abort();
    }
    if (again.bIsCut != info.bIsCut || again.aTopicList != info.aTopicList) {
        std::fputs("payload: what was written reads back differently\n", stderr);
        std::abort();
    }
    return 0;
}
