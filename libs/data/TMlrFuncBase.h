#pragma once
// Common base of the content objects: each works on one client table (a clone in
// practice) and leaves it as it found it (current row, filter, sort order). The meta
// variants keep key/value rows with typed accessors; values are text.

#include "libs/platform/dataset/MemTable.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class IMlrCliServiceDebugLogging;

// One saved cursor state.
struct TMlrFuncTableState {
    mlr::data::MemTable* DataTable = nullptr;
    int RecNo = 0;
    mlr::data::Filter Filter;
    bool Filtered = false;
    std::vector<mlr::data::SortDirection> SortDirections;
    QStringList SortFieldNames;
};

class TMlrFuncBase {
public:
    explicit TMlrFuncBase(mlr::data::MemTable* aDataTable);
    virtual ~TMlrFuncBase();
    TMlrFuncBase(const TMlrFuncBase&) = delete;
    TMlrFuncBase& operator=(const TMlrFuncBase&) = delete;

    mlr::data::MemTable* DataTable() const { return FDataTable; }
    virtual QString ClassName() const { return QStringLiteral("TMlrFuncBase"); }

    // While locked, saving and restoring are skipped: a caller can run several operations
    // and keep the cursor where they leave it. Calls must be paired.
    void LockState() { ++FLockStateCount; }
    void UnlockState()
    {
        if (FLockStateCount > 0)
            --FLockStateCount;
    }

protected:
    bool SaveState(TMlrFuncTableState& aState, mlr::data::MemTable* aDataTable = nullptr) const;
    void RestoreState(const TMlrFuncTableState& aState) const;

    // Records the exception being handled under the title, for the developer's log.
    void LogException(const QString& title) const;
    // Runs work between SaveState and RestoreState (restored also when it fails); false,
    // with nothing done, when the table is not open. A failure is logged under the title
    // (made only then) and raised again.
    bool WithSavedState(const std::function<QString()>& title, const std::function<void()>& work);

    mlr::data::MemTable* FDataTable;
    int FLockStateCount = 0;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
};

// Text encodings of typed meta values.
namespace MlrMetaCodec {
QString EncodeBool(bool v);
QString EncodeInt(int v);
// Items joined by "|", quoted where needed ("strict": only for '"' and '|').
QString EncodeList(const QStringList& items, bool strictDelimiter = false);
// The same with another delimiter (hyperlink targets are comma-separated).
QString EncodeDelimited(const QStringList& items, QChar delimiter, bool strictDelimiter);
QString DecodeString(const QString& stored, const QString& aDefault);
bool DecodeBool(const QString& stored, bool aDefault);
int DecodeInt(const QString& stored, int aDefault);
// "strict": split at "|" only; otherwise also at unquoted blanks and control characters.
QStringList DecodeList(const QString& stored, bool strictDelimiter);
QStringList DecodeDelimited(const QString& stored, QChar delimiter, bool strictDelimiter);
} // namespace MlrMetaCodec

// Key/value rows of the owner-less mlrmeta table.
class TMlrFuncBaseMeta : public TMlrFuncBase {
public:
    using TMlrFuncBase::TMlrFuncBase;
    QString ClassName() const override { return QStringLiteral("TMlrFuncBaseMeta"); }

    QString GetItemMetaRawValue(const QString& aKey);
    void SetItemMetaRawValue(const QString& aKey, const QString& aValue);
    QString GetItemMetaStringValue(const QString& aKey, const QString& aDefaultValue);
    bool GetItemMetaBoolValue(const QString& aKey, bool aDefaultValue);
    int GetItemMetaIntValue(const QString& aKey, int aDefaultValue);
    QStringList GetItemMetaListValue(const QString& aKey, const QStringList& aDefaultValue = {});
    void SetItemMetaStringValue(const QString& aKey, const QString& aValue) { SetItemMetaRawValue(aKey, aValue); }
    void SetItemMetaBoolValue(const QString& aKey, bool aValue) { SetItemMetaRawValue(aKey, MlrMetaCodec::EncodeBool(aValue)); }
    void SetItemMetaIntValue(const QString& aKey, int aValue) { SetItemMetaRawValue(aKey, MlrMetaCodec::EncodeInt(aValue)); }
    void SetItemMetaListValue(const QString& aKey, const QStringList& aListValue, bool strictDelimiter = false)
    {
        SetItemMetaRawValue(aKey, MlrMetaCodec::EncodeList(aListValue, strictDelimiter));
    }
};

// Key/value rows per item (projectsmeta, topicsmeta, libraryitemsmeta, buildsmeta).
class TMlrFuncBaseMetaWithId : public TMlrFuncBase {
public:
    using TMlrFuncBase::TMlrFuncBase;
    QString ClassName() const override { return QStringLiteral("TMlrFuncBaseMetaWithId"); }
    virtual QString GetIdFieldName() const = 0;

    QString GetItemMetaRawValue(const QString& anItemId, const QString& aKey);
    void SetItemMetaRawValue(const QString& anItemId, const QString& aKey, const QString& aValue);
    QString GetItemMetaStringValue(const QString& anItemId, const QString& aKey, const QString& aDefaultValue);
    bool GetItemMetaBoolValue(const QString& anItemId, const QString& aKey, bool aDefaultValue);
    int GetItemMetaIntValue(const QString& anItemId, const QString& aKey, int aDefaultValue);
    QStringList GetItemMetaListValue(const QString& anItemId, const QString& aKey, const QStringList& aDefaultValue = {});
    void SetItemMetaStringValue(const QString& anItemId, const QString& aKey, const QString& aValue)
    {
        SetItemMetaRawValue(anItemId, aKey, aValue);
    }
    void SetItemMetaBoolValue(const QString& anItemId, const QString& aKey, bool aValue)
    {
        SetItemMetaRawValue(anItemId, aKey, MlrMetaCodec::EncodeBool(aValue));
    }
    void SetItemMetaIntValue(const QString& anItemId, const QString& aKey, int aValue)
    {
        SetItemMetaRawValue(anItemId, aKey, MlrMetaCodec::EncodeInt(aValue));
    }
    void SetItemMetaListValue(const QString& anItemId, const QString& aKey, const QStringList& aListValue,
                              bool strictDelimiter = false)
    {
        SetItemMetaRawValue(anItemId, aKey, MlrMetaCodec::EncodeList(aListValue, strictDelimiter));
    }
    void DeleteAllKeysForItemId(const QString& anItemId);
};

// The owner-less meta rows of the project file (mlrmeta).
class TMlrMeta : public TMlrFuncBaseMeta {
public:
    using TMlrFuncBaseMeta::TMlrFuncBaseMeta;
    QString ClassName() const override { return QStringLiteral("TMlrMeta"); }
};
