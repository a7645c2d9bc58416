/*
 * Builds the project settings page in code and moves values between its controls and the project
 * objects. The constructor makes and connects the controls; the first show fills the language and
 * charset lists and binds the data-aware edits (SetupFields). Every show then reloads the values
 * through UpdateContent and LoadProjectOptions, in that order because a value can only be selected
 * in a list that already holds it. Changes by the user go out through the connected handlers,
 * while a title changed elsewhere comes in as a message through event.
 */
#include "gui/shell/TfrmProjectOptions.h"

#include "libs/editor/TMlrDictionaries.h"
#include "gui/editor/dialogs/TwinInstallDictionaries.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/MlrTables.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/MlrShellGuards.h"
#include "gui/shell/TMlrDbEdits.h"
#include "gui/shell/TwinDateTimeFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using mlr::di::Service;

// LoadProjectOptions reads these two meta items and the check box handlers write them; both sides
// must use the same name, or a switch would not show what was stored.
const QString kSynchronizeHelpId = QStringLiteral("SynchronizeHelpId");
const QString kCompressIncludedPics = QStringLiteral("CompressIncludedPics");

// A label that runs its work when its link is clicked.
QLabel* ClickLabel(const QString& aText, QWidget* aParent, std::function<void()> aClick)
{
    // The caption is escaped because it becomes part of rich text. The link target is a dummy: a
    // QLabel doesn't open links by itself unless told to, it emits linkActivated, and the work
    // hangs on that signal.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(aText.toHtmlEscaped()), aParent);
    label->setTextFormat(Qt::RichText);
    QObject::connect(label, &QLabel::linkActivated, label, [click = std::move(aClick)] { click(); });
    return label;
}

// Compares whole captions, case-sensitively, so "Date" doesn't find "Date - long". An unknown
// caption gives an empty string, not an error.
QString VariableId(const char* aCaption)
{
    for (const auto& v : mlr::server::BuiltInVariables)
        if (qstrcmp(v.caption, aCaption) == 0)
            return QLatin1String(v.id);
    return {};
}

// findData returns -1 when no item carries the value, and setCurrentIndex(-1) then leaves the
// combo without a selection. The page shows an unknown stored value as blank rather than as some
// other entry.
void SelectByData(QComboBox* aCombo, const QVariant& aValue)
{
    aCombo->setCurrentIndex(aCombo->findData(aValue));
}

} // namespace

TfrmProjectOptions* CreateProjectOptionsFrame() { return new TfrmProjectOptions(); }

TfrmProjectOptions::TfrmProjectOptions(QWidget* aOwner) : TfrmBase(aOwner)
{
    // The base constructor has already ended creation mode, so it is switched on again while the
    // controls are built and off as the last step.
    SetCreationMode(true);
    setObjectName(QStringLiteral("frmProjectOptions"));
    FSvcDebugLogging = Service<IMlrCliServiceDebugLogging>();
    FSvcEvents = Service<IMlrCliServiceEvents>();
    FSvcUserNotification = Service<IMlrCliServiceUserNotification>();
    FSvcUtils = Service<IMlrCliServiceUtils>();

    // The settings scroll where the window is lower than they are tall: the frame doesn't
    // make the main window taller than a laptop's screen leaves room for.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbProjectOptions"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    auto* project = new QGroupBox(tr("Project settings"), this);
    auto* pf = new QFormLayout(project);
    edProjectTitle = new QLineEdit(project);
    edProjectTitle->setObjectName(QStringLiteral("edProjectTitle"));
    pf->addRow(tr("Project title :"), edProjectTitle);
    cmbProjectDefaultTopic = new QComboBox(project);
    cmbProjectDefaultTopic->setObjectName(QStringLiteral("cmbProjectDefaultTopic"));
    pf->addRow(tr("Default topic :"), cmbProjectDefaultTopic);
    // These edits are made without a field; they get their table and column in BindEdits, at the
    // first show.
    const auto dbEdit = [&](const char* aName, const QString& aCaption) {
        auto* e = new TMlrDbLineEdit(project);
        e->setObjectName(QLatin1String(aName));
        pf->addRow(aCaption, e);
        return e;
    };
    edProjectAuthor = dbEdit("edProjectAuthor", tr("Author :"));
    edProjectVersion = dbEdit("edProjectVersion", tr("Version :"));
    edProjectCopyright = dbEdit("edProjectCopyright", tr("Copyright :"));
    edProjectSummary = dbEdit("edProjectSummary", tr("Summary :"));
    edProjectComment = new TMlrDbMemo(project);
    edProjectComment->setObjectName(QStringLiteral("edProjectComment"));
    edProjectComment->setFixedHeight(70);
    pf->addRow(tr("Comment :"), edProjectComment);
    // addWidget moves the group box from the frame to content, the widget this layout belongs to,
    // so that it scrolls with the rest. The same goes for the two groups below.
    layout->addWidget(project);

    auto* language = new QGroupBox(tr("Language settings"), this);
    auto* lf = new QFormLayout(language);
    auto* languageRow = new QHBoxLayout();
    cbProjectLanguage = new QComboBox(language);
    cbProjectLanguage->setObjectName(QStringLiteral("cbProjectLanguage"));
    languageRow->addWidget(cbProjectLanguage, 1);
    lblUpdateDictionary = ClickLabel(tr("Update Dictionary"), language, [this] {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.lblUpdateDictionaryClick"), [this] { lblUpdateDictionaryClick(); });
    });
    lblUpdateDictionary->setObjectName(QStringLiteral("lblUpdateDictionary"));
    languageRow->addWidget(lblUpdateDictionary);
    lf->addRow(tr("Project language :"), languageRow);
    cbProjectLanguageCharset = new QComboBox(language);
    cbProjectLanguageCharset->setObjectName(QStringLiteral("cbProjectLanguageCharset"));
    lf->addRow(tr("Project charset :"), cbProjectLanguageCharset);
    lblDateTimeFormatCustomize = ClickLabel(tr("Customize..."), language, [this] {
        MlrGuarded(QStringLiteral("lblDateTimeFormatCustomizeCaptionClick"), [this] { lblDateTimeFormatCustomizeClick(); });
    });
    lblDateTimeFormatCustomize->setObjectName(QStringLiteral("lblDateTimeFormatCustomize"));
    lf->addRow(tr("Date / Time format :"), lblDateTimeFormatCustomize);
    layout->addWidget(language);

    auto* automated = new QGroupBox(tr("Automated settings"), this);
    auto* af = new QVBoxLayout(automated);
    auto* syncRow = new QHBoxLayout();
    cbProjectHelpIdSynchronize = new QCheckBox(tr("Always synchronize Help ID with topic caption"), automated);
    cbProjectHelpIdSynchronize->setObjectName(QStringLiteral("cbProjectHelpIdSynchronize"));
    syncRow->addWidget(cbProjectHelpIdSynchronize);
    lblHelpIdSynchronizeNow = ClickLabel(tr("Synchronize now..."), automated, [this] {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.lblHelpIdSynchronizeNowClick"), [this] { lblHelpIdSynchronizeNowClick(); });
    });
    lblHelpIdSynchronizeNow->setObjectName(QStringLiteral("lblHelpIdSynchronizeNow"));
    syncRow->addWidget(lblHelpIdSynchronizeNow);
    syncRow->addStretch(1);
    af->addLayout(syncRow);
    cbProjectCompressIncludedPictures = new QCheckBox(tr("Compress un-compressed included library pictures"), automated);
    cbProjectCompressIncludedPictures->setObjectName(QStringLiteral("cbProjectCompressIncludedPictures"));
    af->addWidget(cbProjectCompressIncludedPictures);
    layout->addWidget(automated);
    layout->addStretch(1);
    // Comes after content has received its layout: QScrollArea needs the layout to be in place
    // when the widget is handed over.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The handlers; loading blocks the signals, so only the user's changes arrive.
    connect(edProjectTitle, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also arrives when the edit merely loses the focus. The modified flag is
        // set by typing and not by setText, so just passing through the field stores nothing.
        if (!edProjectTitle->isModified())
            return;
        MlrGuarded(QStringLiteral("TfrmProjectOptions.edProjectTitlePropertiesValidate"), [this] {
            // Cleared before storing, so that a second editingFinished, such as Return followed by
            // the loss of focus, doesn't store the same text twice. If storing throws, the text is
            // not tried again until the user types.
            edProjectTitle->setModified(false);
            MlrProjects->SetProjectTitle(edProjectTitle->text());
            // Reads the title back, so the edit shows what the project now holds even where that
            // differs from the typed text.
            edProjectTitle->setText(MlrProjects->GetProjectTitle());
        });
    });
    connect(cmbProjectDefaultTopic, &QComboBox::currentIndexChanged, this, [this] {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.cmbProjectDefaultTopicPropertiesChange"), [this] {
            const QString id = cmbProjectDefaultTopic->currentData().toString();
            // Without a selection currentData is invalid and the id empty; the stored default
            // topic is then left alone.
            if (!id.isEmpty())
                MlrProjects->SetProjectDefaultTopic(id);
        });
    });
    connect(cbProjectLanguage, &QComboBox::currentIndexChanged, this, [this] {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.cbProjectLanguagePropertiesChange"), [this] {
            // With no selection, toInt on the invalid data would give 0 and store that as the
            // language. The charset handler below checks the index for the same reason.
            if (cbProjectLanguage->currentIndex() < 0)
                return;
            MlrProjects->SetProjectLanguage(cbProjectLanguage->currentData().toInt());
            ShowUpdateDictionary();
        });
    });
    connect(cbProjectLanguageCharset, &QComboBox::currentIndexChanged, this, [this] {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.cbProjectLanguageCharsetPropertiesChange"), [this] {
            if (cbProjectLanguageCharset->currentIndex() >= 0)
                MlrProjects->SetProjectCharset(cbProjectLanguageCharset->currentData().toInt());
        });
    });
    // clicked comes from the user's action, whereas toggled would also fire on setChecked, so a
    // value set by code is not written back here or in the next handler.
    connect(cbProjectHelpIdSynchronize, &QCheckBox::clicked, this, [this](bool aChecked) {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.cbProjectHelpIdSynchronizeClick"), [&] {
            MlrProjectsMeta->SetItemMetaBoolValue(MlrProjects->GetProjectId(), kSynchronizeHelpId, aChecked);
        });
    });
    connect(cbProjectCompressIncludedPictures, &QCheckBox::clicked, this, [this](bool aChecked) {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.cbProjectCompressIncludedPicturesClick"), [&] {
            MlrProjectsMeta->SetItemMetaBoolValue(MlrProjects->GetProjectId(), kCompressIncludedPics, aChecked);
        });
    });
    SetCreationMode(false);
}

QString TfrmProjectOptions::Caption() const { return tr("Project options"); }


void TfrmProjectOptions::OnFirstTimeShown()
{
    MlrLogged(QStringLiteral("TfrmProjectOptions.OnFirstTimeShown"), [this] { SetupFields(); });
}

void TfrmProjectOptions::SetupFields()
{
    MlrLogged(QStringLiteral("TfrmProjectOptions.SetupFields"), [this] {
        // An empty combo selects its first item as soon as one is added. Unblocked, that index
        // change would reach the handlers and store the first language and charset of the lists as
        // the project's own.
        const QSignalBlocker quietLanguage(cbProjectLanguage);
        const QSignalBlocker quietCharset(cbProjectLanguageCharset);
        // The lists are emptied first because this can run again after a failed first show; the
        // entries would otherwise appear twice.
        cbProjectLanguage->clear();
        mlr::BuildLanguageList();
        for (const auto& [name, lcid] : mlr::LanguageList())
            cbProjectLanguage->addItem(name, lcid);
        cbProjectLanguageCharset->clear();
        std::vector<const mlr::TMlrCharsetInfo*> charsets;
        for (const auto& c : mlr::CharsetTable)
            charsets.push_back(&c);
        // Sorts pointers, so the order of CharsetTable itself stays untouched. qstrcmp compares
        // bytes, which puts a name starting with "Z" ahead of one starting with "a".
        std::sort(charsets.begin(), charsets.end(), [](auto* a, auto* b) { return qstrcmp(a->DisplayName, b->DisplayName) < 0; });
        for (const auto* c : charsets)
            cbProjectLanguageCharset->addItem(QLatin1String(c->DisplayName), c->Charset);
        BindEdits();
    });
}

void TfrmProjectOptions::BindEdits()
{
    // Runs from SetupFields only, so after a successful first show the edits stay bound to the
    // table object found here; later shows reload the other controls but don't bind again.
    mlr::data::MemTable* projects = modDataConnection ? modDataConnection->GetTable(QStringLiteral("tbl_projects")) : nullptr;
    edProjectAuthor->Bind(projects, QStringLiteral("author"));
    edProjectVersion->Bind(projects, QStringLiteral("version"));
    edProjectCopyright->Bind(projects, QStringLiteral("copyright"));
    edProjectSummary->Bind(projects, QStringLiteral("summary"));
    edProjectComment->Bind(projects, QStringLiteral("comment"));
}

// Posts a half-typed value of the focused data-aware edit. It works because the hook runs before
// the frame is really hidden, while the focus is still inside it. The title is a plain QLineEdit
// and not covered: it is stored by its editingFinished handler.
void TfrmProjectOptions::OnHide() { MlrLogged(QStringLiteral("TfrmProjectOptions.OnHide"), [this] { SaveContentToDb(); }); }

void TfrmProjectOptions::UpdateContent()
{
    MlrLogged(QStringLiteral("TfrmProjectOptions.UpdateContent"), [this] {
        // LoadProjectOptions uses MlrProjects without a check of its own and relies on this one.
        // Without the project objects the page keeps what it shows.
        if (!MlrProjects || !MlrTopics)
            return;
        // Lives until the lambda ends, so it covers both the refill of the topic list and the
        // loading of the values.
        DataControlsSuspension detached;
        // Refilling makes the first topic current for a moment; unblocked, the handler would store
        // it as the project's default topic.
        const QSignalBlocker quiet(cmbProjectDefaultTopic);
        cmbProjectDefaultTopic->clear();
        for (const auto& t : MlrTopics->GetTopicList(false))
            cmbProjectDefaultTopic->addItem(t.Caption, t.Id);
        LoadProjectOptions();
    });
}

void TfrmProjectOptions::LoadProjectOptions()
{
    MlrLogged(QStringLiteral("TfrmProjectOptions.LoadProjectOptions"), [this] {
        // Each of these controls would otherwise answer its new value with a write to the project.
        // The topic combo is already blocked by UpdateContent; a QSignalBlocker restores the state
        // it found, so that combo stays blocked after this function returns.
        const QSignalBlocker b1(edProjectTitle), b2(cmbProjectDefaultTopic), b3(cbProjectLanguage), b4(cbProjectLanguageCharset),
            b5(cbProjectHelpIdSynchronize), b6(cbProjectCompressIncludedPictures);
        edProjectTitle->setText(MlrProjects->GetProjectTitle());
        edProjectTitle->setModified(false);
        SelectByData(cmbProjectDefaultTopic, MlrProjects->GetProjectDefaultTopic());
        SelectByData(cbProjectLanguage, MlrProjects->GetProjectLanguage());
        SelectByData(cbProjectLanguageCharset, MlrProjects->GetProjectCharset());
        const QString id = MlrProjects->GetProjectId();
        cbProjectHelpIdSynchronize->setChecked(MlrProjectsMeta->GetItemMetaBoolValue(id, kSynchronizeHelpId, true));
        cbProjectCompressIncludedPictures->setChecked(MlrProjectsMeta->GetItemMetaBoolValue(id, kCompressIncludedPics, true));
        // Called directly, because the blocked language combo doesn't reach the handler that would
        // do it.
        ShowUpdateDictionary();
    });
}

void TfrmProjectOptions::ShowUpdateDictionary()
{
    // The label shows when a language is selected but has no active dictionary. A localeid of 0
    // means none is installed, so both that case and an installed but inactive dictionary show it;
    // an active one hides it, and so does an empty selection. Without MlrDictionaries, active
    // stays false and any selected language shows the label.
    bool active = false;
    if (cbProjectLanguage->currentIndex() >= 0 && MlrDictionaries) {
        const TMlrDictionaryInfo info = MlrDictionaries->GetDictionaryInfo(quint32(cbProjectLanguage->currentData().toInt()));
        active = info.localeid != 0 && info.active;
    }
    lblUpdateDictionary->setVisible(cbProjectLanguage->currentIndex() >= 0 && !active);
}

bool TfrmProjectOptions::event(QEvent* e)
{
    if (mlr::TMlrMessageEvent::From(e, CMsg_Field_ProjectTitle_Changed)) {
        MlrGuarded(QStringLiteral("TfrmProjectOptions.CMsg_Field_ProjectTitle_Changed"), [this] {
            const QSignalBlocker quiet(edProjectTitle);
            // setText replaces whatever is being typed and clears the modified flag, so text not
            // stored before this message is dropped and a later loss of focus doesn't write it.
            if (MlrProjects)
                edProjectTitle->setText(MlrProjects->GetProjectTitle());
        });
        return true;
    }
    // All other events must reach the base, or the frame would stop handling its painting, layout
    // and input.
    return TfrmBase::event(e);
}

void TfrmProjectOptions::lblDateTimeFormatCustomizeClick()
{
    TwinDateTimeFormat window(QApplication::activeWindow());
    // The dialog edits this local value. When it returns false, the function leaves before the
    // guard below exists, so nothing is stored and no preview is invalidated.
    TMlrProjectDateTimeFormat formats = MlrProjectsMetaEx->GetProjectDateTimeFormat();
    if (!window.EditDateTimeFormat(formats, false))
        return;
    // The previews show the new formats, also when storing them failed.
    const auto invalidate = qScopeGuard([this] {
        QStringList ids;
        // Each caption must match its entry in the built-in variables exactly; one that doesn't
        // would put an empty id in the list instead of being reported.
        for (const char* caption : {"Date", "Date - long", "Day", "Day - long", "Month", "Month - long", "Current Date/Time", "Time",
                                    "Time - long", "Year", "Year - long"})
            ids << VariableId(caption);
        if (FSvcEvents)
            FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(ids);
    });
    // The guard fires when the function is left, thus after this call: listeners that reload at
    // once read the formats already stored.
    MlrProjectsMetaEx->SetProjectDateTimeFormat(formats);
}

void TfrmProjectOptions::lblHelpIdSynchronizeNowClick()
{
    // Without the notification service the question can't be asked, so the action, which can't be
    // undone, doesn't run. Any answer other than mrYes, such as closing the box, also ends it
    // here.
    if (!FSvcUserNotification
        || FSvcUserNotification->NotifyUser(QStringLiteral("The help IDs from all topics will be synchronized with their caption. This "
                                                           "action can't be undone. Proceed with help IDs synchronization ?"),
                                            mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo))
               != mrYes)
        return;
    // Stays in force until the function returns, and so during the whole synchronization.
    DataControlsSuspension detached;
    MlrTopicsEx->SynchronizeAllHelpIds();
}

void TfrmProjectOptions::lblUpdateDictionaryClick()
{
    if (cbProjectLanguage->currentIndex() < 0 || !FSvcUserNotification)
        return;
    const quint32 lcid = quint32(cbProjectLanguage->currentData().toInt());
    // Without MlrDictionaries a default info stands in. Its localeid must be 0, so that the first
    // branch is taken and not the one that calls EnableDictionary on the null pointer.
    const TMlrDictionaryInfo info = MlrDictionaries ? MlrDictionaries->GetDictionaryInfo(lcid) : TMlrDictionaryInfo();
    if (info.localeid == 0) {
        // Accepting only opens the download page. Nothing is installed or activated by this, so
        // the label stays visible for a later click.
        if (FSvcUserNotification->NotifyUser(QStringLiteral("The corresponding dictionary is not installed on this system. Would you like to "
                                                            "download it now ?"),
                                             mtInformation, MlrButton(mbYes) | MlrButton(mbNo))
                == mrYes
            && FSvcUtils)
            FSvcUtils->OpenWebBrowser(TwinInstallDictionaries::DownloadPage());
    } else if (!info.active
               && FSvcUserNotification->NotifyUser(QStringLiteral("The corresponding dictionary is not currently active for this project. Would you "
                                                                  "like to activate it now ?"),
                                                   mtInformation, MlrButton(mbYes) | MlrButton(mbNo))
                      == mrYes) {
        // Reached only when the dictionary is installed, inactive and the user agreed; for one
        // that is already active no question is asked. If enabling throws, the next line is
        // skipped and the label remains.
        MlrDictionaries->EnableDictionary(lcid, true);
        lblUpdateDictionary->hide();
    }
}
