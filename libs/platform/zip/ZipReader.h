#pragma once
// Checked extraction of zip archives (libzip), all or nothing. Before anything is written
// every entry is looked at: its name (after "\" is read as "/") must be relative, without a
// drive letter and without "." or ".." components; links and encrypted entries are refused;
// the number of entries, each entry's size and the total are capped. While the entries are
// inflated their bytes are counted again, so an archive whose directory lies about sizes
// is caught too; such a breach removes what this extraction wrote. A failure gives a reason
// naming the entry.
#include <QString>
#include <QtGlobal>

namespace mlr::zip {

struct ExtractLimits {
    qint64 maxEntries = 20000;
    qint64 maxEntryBytes = 256ll * 1024 * 1024;
    qint64 maxTotalBytes = 1024ll * 1024 * 1024;
};

// The checked relative form of an archive entry's name ("\\" read as "/", empty parts
// dropped); empty and the reason, naming the entry, when the name is absolute, names a
// drive, has a "." or ".." part or nothing at all.
QString CheckedEntryName(const QString& aName, QString& aWhy);

// The limits every extraction of the program uses; tests lower them.
ExtractLimits& DefaultExtractLimits();

// Extracts every entry of `archive` below the existing folder `target`; false and the
// reason in `error` when the archive can't be read or an entry is refused, with nothing
// of it left in the target.
bool ExtractAll(const QString& archive, const QString& target, QString& error,
                const ExtractLimits& limits = DefaultExtractLimits());

} // namespace mlr::zip
