#pragma once
// A system template root with html/default and word/default, an empty user root, the core
// services, and a template editor presenter whose questions and messages are recorded and
// answered from a queue. Results are read back with outside tools (python3's configparser,
// find, cmp, stat).
#include "libs/content/TMlrTemplates.h"
#include "gui/generation/TMlrTemplateEditorPresenter.h"
#include "tests/support/CoreTestServices.h"
#include "tests/support/FakeServices.h"
#include "tests/support/Md5.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <gtest/gtest.h>

namespace tpledtest {

inline bool WriteFile(const QString& aPath, const QByteArray& aBytes)
{
    QDir().mkpath(QFileInfo(aPath).path());
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly) && f.write(aBytes) == aBytes.size();
}

// Standard output of a program run with its arguments; the exit code in *anExitCode.
inline QString Run(const QString& aProgram, const QStringList& anArguments, int* anExitCode = nullptr)
{
    QProcess p;
    p.start(aProgram, anArguments);
    p.waitForFinished(60000);
    if (anExitCode)
        *anExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Lets posted events run.
inline void Flush()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A screenshot of the widget into the test artefacts; its path.
inline QString Shot(QWidget* aWidget, const QString& aName)
{
    Flush();
    return mlrtest::SaveArtifact(aWidget->grab().toImage(), aName);
}

using mlrtest::Md5;

// Keys of an INI file as Python's configparser reads them, in one run ("<missing>" for an
// absent key): the "section/key" names give one value each.
inline QStringList IniValues(const QString& aFile, const QStringList& aSectionKeys)
{
    const QString script = QStringLiteral(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "print('\\n'.join(c.get(*a.split('/',1),fallback='<missing>') for a in sys.argv[2:]),end='')\n");
    return Run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script, aFile} + aSectionKeys).split(QLatin1Char('\n'));
}

inline QString IniValue(const QString& aFile, const QString& aSection, const QString& aKey)
{
    return IniValues(aFile, {aSection + QLatin1Char('/') + aKey}).join(QLatin1Char('\n'));
}

// Records the addresses the desktop was asked to open (QDesktopServices::setUrlHandler).
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& aUrl) { urls << aUrl; }
};

class TemplateEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        notification = std::make_shared<mlrtest::FakeNotification>();
        mlrtest::ResetWithCoreServices(std::make_shared<mlrtest::FakeDebugLogging>(), notification).Build();
        system = dir.filePath(QStringLiteral("system"));
        user = dir.filePath(QStringLiteral("user"));
        const QString html = system + QStringLiteral("/html/default/");
        ASSERT_TRUE(WriteFile(html + "template.info", "[config]\nname=Default\ncategory=Web site\nextension=htm\n"
                                                      "linkformattopic=%helpid%.html\n\n[var_color]\nname=Colour\nkind=color\n"
                                                      "default=#ff0000\nextra=keep\n"));
        ASSERT_TRUE(WriteFile(html + "index.pas.html", "<html><%= 1 %></html>"));
        ASSERT_TRUE(WriteFile(html + "assets/css/site.css", "body {}\n"));
        ASSERT_TRUE(WriteFile(html + "assets/logo.txt", "logo"));
        ASSERT_TRUE(WriteFile(system + "/word/default/template.info", "[config]\nname=Default\ncategory=Documents\nextension=docx\n"));
        ASSERT_TRUE(QDir().mkpath(user));
        templates = std::make_unique<TMlrTemplates>(system, user);
        presenter = std::make_unique<TMlrTemplateEditorPresenter>(templates.get());
        presenter->Notify = [this](const QString& aMessage, TMlrMsgDlgType, TMlrMsgDlgButtons) {
            messages << aMessage;
            if (answers.empty())
                return int(mrCancel);
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
        presenter->InputBox = [this](const QString&, const QString&, QString& aValue) {
            if (inputs.empty())
                return false;
            aValue = inputs.front();
            inputs.pop_front();
            return true;
        };
    }
    void TearDown() override { mlr::di::GlobalContainer().Reset(); }

    QString Current() const
    {
        const int i = presenter->CurrentIndex();
        return i >= 0 ? presenter->Entries()[static_cast<size_t>(i)].Value : QString();
    }
    // Creates an html template of that name from the default and makes it current.
    void MakeUserTemplate(const QString& aName)
    {
        inputs.push_back(aName);
        presenter->CreateTemplate(QStringLiteral("html"));
        ASSERT_EQ(Current(), QStringLiteral("[html] ") + aName) << messages.join("\n").toStdString();
    }
    QString UserFolder(const QString& aKind, const QString& aName) const { return user + QLatin1Char('/') + aKind + QLatin1Char('/') + aName; }
    QStringList FindIn(const QString& aFolder) const
    {
        QProcess p;
        p.setWorkingDirectory(aFolder);
        p.start(QStringLiteral("find"), {QStringLiteral("."), QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-printf"),
                                         QStringLiteral("%y %P\\n")});
        p.waitForFinished(60000);
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }

    QTemporaryDir dir;
    QString system, user;
    std::shared_ptr<mlrtest::FakeNotification> notification;
    std::unique_ptr<TMlrTemplates> templates;
    std::unique_ptr<TMlrTemplateEditorPresenter> presenter;
    QStringList messages;
    std::deque<int> answers;
    std::deque<QString> inputs;
};

} // namespace tpledtest
