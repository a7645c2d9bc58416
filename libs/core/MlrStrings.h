#pragma once
// Texts of the program that the localization and string services fill in at start-up:
// the maker's web addresses (per user-interface language) and the program's version.
#include <QString>

namespace MlrStrings {
// The program's version, four dot-separated numbers; "x.x.x.x" until the string system runs.
QString& ProgramVersion();

// The maker's web site; the addresses below start with it.
QString& WebSiteAddress();
QString& ContactPageAddress();
QString& DownloadPageAddress();
// The update-check address with "%1" where the version goes.
QString& UpdateCheckAddressPattern();
QString& NewsFeedAddress();
// The pattern with the program's version filled in.
QString& UpdateCheckAddress();
// Where the CHM compiler (chmcmd, in Debian's fp-utils) is downloaded from.
QString& ChmCompilerDownloadAddress();
// The foot of the preview server's pages.
QString& HttpServerFooter();

// The addresses of a user-interface language: 7 German, 12 French, anything else English.
void SetLanguageAddresses(int primaryLanguageId);
}
