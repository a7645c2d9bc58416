#pragma once
// The compiled help file after chmcmd: its directory mended and its pages checked through
// chmlib, the reader other programs use.
//
// chmcmd writes the directory header (ITSP) of a file whose listing spans more than one
// chunk with chunk 1 as the first listing chunk although chunk 0 holds the first names
// ("/" up to about "/Chapter24.html" of 301 pages); the chunks' own chain (previous and
// next fields) is right. Readers that follow the header from its first chunk then list
// less than half the file. RepairChmListing sets the first and last listing chunks from
// that chain.

#include <QString>
#include <QStringList>

// False, with the reason, when the file can't be read or its directory is damaged; true
// when it needed no change or was mended (written to a temporary file renamed into place).
bool RepairChmListing(const QString& aChmFile, QString& aReason);

// The names (relative to the file's root, "/" as separator) that chmlib doesn't list or
// can't read whole from the file; every name when the file can't be opened.
QStringList ChmNamesNotReadable(const QString& aChmFile, const QStringList& aNames);
