#include "libs/content/TMlrGeneratorInfo.h"
#include "libs/common/MlrUtils.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrTopics.h"

#include <cctype>

void TMlrGeneratorInfo::SetCurrentTopic(const QString& aTopicId)
{
    FCurrentTopic = aTopicId;
    if (MlrTopics)
        MlrTopics->SetCurrentTopic(aTopicId);
}

int TMlrGeneratorInfo::ColorFromText(const QString& aText)
{
    QString t = aText;
    if (t.startsWith(QLatin1Char('#')))
        t.remove(0, 1);
    if (t.size() != 6)
        return 0;
    for (QChar c : t)
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return 0;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const QString digits = t.mid(i * 2, 2);
        parts[i] = digits.toInt(&ok, 16);
        if (!ok)
            return 0;
    }
    return parts[0] + parts[1] * 256 + parts[2] * 65536;
}

QVariant TMlrGeneratorInfo::GetCustomSettingValue(const QString& aCustomSetting) const
{
    const TMlrTemplateVariableInfo* variable = nullptr;
    for (const TMlrTemplateVariableInfo& v : FTemplateInfo.variables)
        if (mlr::SameTextAscii(v.id, aCustomSetting) || mlr::SameTextAscii(QStringLiteral("var_") + v.id, aCustomSetting)) {
            variable = &v;
            break;
        }
    if (!variable)
        return {};
    TMlrBuildsMeta* meta = MlrBuildsMeta;
    const QString& kind = variable->kind;
    if (kind == QLatin1String("string") || kind == QLatin1String("libpicture") || kind == QLatin1String("memo")
        || kind == QLatin1String("enum"))
        return meta ? meta->GetItemMetaStringValue(FCurrentBuildId, aCustomSetting, variable->default_) : variable->default_;
    if (kind == QLatin1String("int")) {
        const int d = MlrMetaCodec::DecodeInt(variable->default_, 0);
        return meta ? meta->GetItemMetaIntValue(FCurrentBuildId, aCustomSetting, d) : d;
    }
    if (kind == QLatin1String("bool")) {
        const bool d = MlrMetaCodec::DecodeBool(variable->default_, true);
        return meta ? meta->GetItemMetaBoolValue(FCurrentBuildId, aCustomSetting, d) : d;
    }
    if (kind == QLatin1String("color")) {
        const int d = ColorFromText(variable->default_);
        return meta ? meta->GetItemMetaIntValue(FCurrentBuildId, aCustomSetting, d) : d;
    }
    return QString();
}
