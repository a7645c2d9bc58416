#pragma once
// The state of one generation run that the generator, the template scripts and the
// rich-text items share: the build, the current topic and file, the template with its
// variables, where the output goes, the files written and copied and the number of log
// lines per level. One object per generator, reused for each of its runs.

#include "libs/content/TMlrTemplates.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class TMlrGeneratorInfo {
public:
    TMlrGeneratorInfo() = default;

    QStringList& AssetsList() { return FAssetsList; }
    QStringList& GeneratedFiles() { return FGeneratedFiles; }
    QString CurrentBuildId() const { return FCurrentBuildId; }
    void SetCurrentBuildId(const QString& aBuildId) { FCurrentBuildId = aBuildId; }
    QString CurrentTopic() const { return FCurrentTopic; }
    // Also moves the topics cursor of the content functions to the topic (the "Topic
    // Title" variable reads it while generating).
    void SetCurrentTopic(const QString& aTopicId);
    int LogInfoCount() const { return FLogInfoCount; }
    void SetLogInfoCount(int n) { FLogInfoCount = n; }
    int LogWarningCount() const { return FLogWarningCount; }
    void SetLogWarningCount(int n) { FLogWarningCount = n; }
    int LogErrorCount() const { return FLogErrorCount; }
    void SetLogErrorCount(int n) { FLogErrorCount = n; }
    const TMlrTemplateInfo& TemplateInfo() const { return FTemplateInfo; }
    void SetTemplateInfo(const TMlrTemplateInfo& anInfo) { FTemplateInfo = anInfo; }

    // The value of a template variable for the current build, asked for by the variable's
    // id or by "var_" and the id (A-Z case ignored): the build meta value stored under the
    // name as asked, else the variable's default, typed by the variable's kind (text for
    // string, libpicture, memo and enum; integer for int and color; Boolean for bool; an
    // empty text for other kinds). An unknown name gives an invalid (unassigned) value.
    QVariant GetCustomSettingValue(const QString& aCustomSetting) const;

    // "#RRGGBB" or "RRGGBB" as red + green * 256 + blue * 65536; 0 when malformed.
    static int ColorFromText(const QString& aText);

    bool BOMOutput = false;
    QString CurrentFile;
    bool ForceOutputEncoding = false;
    QString ManuloreVersion;
    QString OutputDir;
    QString OutputFile;

private:
    QStringList FAssetsList;
    QStringList FGeneratedFiles;
    QString FCurrentBuildId;
    QString FCurrentTopic;
    int FLogInfoCount = 0;
    int FLogWarningCount = 0;
    int FLogErrorCount = 0;
    TMlrTemplateInfo FTemplateInfo;
};
