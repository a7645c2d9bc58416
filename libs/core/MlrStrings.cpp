/*
 * Keeps each text in a static behind an accessor that returns a reference, so callers read and
 * assign through the same call. SetLanguageAddresses overwrites the five site addresses in place.
 * The other texts, the finished update address among them, keep what they hold when the language
 * changes.
 */
#include "libs/core/MlrStrings.h"

namespace MlrStrings {

namespace {
const QString Site = QStringLiteral("https://www.manulore.com");
}

// INITIAL is evaluated once, on the accessor's first call; a text assigned later is what further
// calls return.
#define MLR_STRING(NAME, INITIAL)          \
    QString& NAME()                        \
    {                                      \
        static QString value = INITIAL;    \
        return value;                      \
    }

MLR_STRING(ProgramVersion, QStringLiteral("x.x.x.x"))
MLR_STRING(WebSiteAddress, Site)
MLR_STRING(ContactPageAddress, Site + QStringLiteral("/contact"))
MLR_STRING(DownloadPageAddress, Site + QStringLiteral("/download"))
MLR_STRING(UpdateCheckAddressPattern, Site + QStringLiteral("/check-updates?version=%1"))
MLR_STRING(NewsFeedAddress, Site + QStringLiteral("/news-from-manulore-rss"))
MLR_STRING(UpdateCheckAddress, QString())
MLR_STRING(ChmCompilerDownloadAddress, QStringLiteral("https://packages.debian.org/stable/fp-utils"))
MLR_STRING(HttpServerFooter, QString())

#undef MLR_STRING

void SetLanguageAddresses(int primaryLanguageId)
{
    struct Paths {
        const char* site;
        const char* contact;
        const char* download;
        const char* update;
        const char* news;
    };
    static const Paths english{"", "/contact", "/download", "/check-updates?version=%1", "/news-from-manulore-rss"};
    static const Paths german{"/de", "/de/kontakt", "/de/download", "/de/check-updates?version=%1",
                              "/de/news-from-manulore-rss"};
    static const Paths french{"/fr", "/fr/contactez-nous", "/fr/telecharger", "/fr/check-updates?version=%1",
                              "/fr/news-from-manulore-rss"};
    // The English site path is empty, so WebSiteAddress becomes the bare site, while 7 gives it
    // "/de" at the end.
    const Paths& p = primaryLanguageId == 7 ? german : primaryLanguageId == 12 ? french : english;
    WebSiteAddress() = Site + QLatin1String(p.site);
    ContactPageAddress() = Site + QLatin1String(p.contact);
    DownloadPageAddress() = Site + QLatin1String(p.download);
    // The "%1" is copied through unfilled, ready for the version.
    UpdateCheckAddressPattern() = Site + QLatin1String(p.update);
    NewsFeedAddress() = Site + QLatin1String(p.news);
}

} // namespace MlrStrings
