/*
 * Edits a record of eleven date and time patterns in a modal form, with a preview of the pattern
 * that has the focus or is being typed. EditDateTimeFormat copies the caller's record into
 * FDateTimeFormat, fills the edits from it and runs the dialog. Closing goes through done, which
 * moves the edits' text into FDateTimeFormat or asks what to do with unsaved changes; only an
 * accepted dialog is copied back to the caller. Fields, object names, captions and edits are
 * matched by index alone, so their orders must stay the same.
 */
#include "gui/shell/TwinDateTimeFormat.h"
#include "libs/content/MlrBuiltInVariables.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrLocaleFormats.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrFormatDateTime.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/MlrHelp.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The record's fields in the order of the edits.
constexpr QString TMlrProjectDateTimeFormat::*kFields[TwinDateTimeFormat::FormatCount] = {
    &TMlrProjectDateTimeFormat::CurrentDateTime, &TMlrProjectDateTimeFormat::Date,     &TMlrProjectDateTimeFormat::DateLong,
    &TMlrProjectDateTimeFormat::Day,             &TMlrProjectDateTimeFormat::DayLong,  &TMlrProjectDateTimeFormat::Month,
    &TMlrProjectDateTimeFormat::MonthLong,       &TMlrProjectDateTimeFormat::Time,     &TMlrProjectDateTimeFormat::TimeLong,
    &TMlrProjectDateTimeFormat::Year,            &TMlrProjectDateTimeFormat::YearLong,
};
// Object names of the edits, with the same index as kFields: entry 7 is "edTime" and kFields[7] is
// Time.
const char* const kNames[TwinDateTimeFormat::FormatCount] = {"edCurrentDateTime", "edDate",      "edDateLong", "edDay",
                                                              "edDayLong",         "edMonth",     "edMonthLong", "edTime",
                                                              "edTimeLong",        "edYear",      "edYearLong"};

const QString kClickToPreview = QStringLiteral("Click a value to preview");

} // namespace

// The constructor reads one caption for each index below FormatCount, so the list must hold as
// many entries as there are edits, in kFields order.
QStringList TwinDateTimeFormat::FormatCaptions()
{
    return {QStringLiteral("Current Date/Time"), QStringLiteral("Date"),  QStringLiteral("Date - long"), QStringLiteral("Day"),
            QStringLiteral("Day - long"),        QStringLiteral("Month"), QStringLiteral("Month - long"), QStringLiteral("Time"),
            QStringLiteral("Time - long"),       QStringLiteral("Year"),  QStringLiteral("Year - long")};
}

// Formats the moment of the call, so the same pattern can give another text a second later. aLcid
// chooses the locale's conventions.
QString TwinDateTimeFormat::Preview(const QString& aPattern, int aLcid)
{
    return mlr::FormatDateTime(aPattern, mlr::CurrentDateTime(), FormatSettingsOf(GetLocaleFormats(aLcid)));
}

TwinDateTimeFormat::TwinDateTimeFormat(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winDateTimeFormat"))
{
    // May stay null when no such service is registered: Reset then does nothing, and done takes
    // the answer as No.
    FSvcUserNotification = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>();
    setWindowTitle(QStringLiteral("Date / Time format options"));
    SetHeader(QStringLiteral("Define date and time formats"), QStringLiteral("Specify custom date and time formats for system variables."),
              194);
    auto* form = new QFormLayout();
    const QStringList captions = FormatCaptions();
    for (int i = 0; i < FormatCount; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(kNames[i]));
        // Lets eventFilter see the edit getting the focus, which previews its pattern before
        // anything is typed.
        edit->installEventFilter(this);
        // textEdited comes from user input and not from setText or clear, so filling the edits
        // doesn't mark them as modified. Code that changes them on the user's behalf, as Reset
        // does, must set FModified itself.
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            FModified = true;
            ShowPreview(edit);
        });
        // textChanged also fires for setText. The FLoading and focus tests keep the preview from
        // jumping through the edits while RecordToEdits or Reset fills them one after the other.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            if (!FLoading && edit->hasFocus())
                ShowPreview(edit);
        });
        form->addRow(captions[i] + QStringLiteral(" :"), edit);
        Edits[i] = edit;
    }
    // Named access to the same widgets, not further edits. The indexes follow kFields, so a new
    // field in the middle shifts all the lines after it.
    edCurrentDateTime = Edits[0];
    edDate = Edits[1];
    edDateLong = Edits[2];
    edDay = Edits[3];
    edDayLong = Edits[4];
    edMonth = Edits[5];
    edMonthLong = Edits[6];
    edTime = Edits[7];
    edTimeLong = Edits[8];
    edYear = Edits[9];
    edYearLong = Edits[10];
    Body()->addLayout(form);

    lblPreview = new QLabel(kClickToPreview, this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setFrameShape(QFrame::StyledPanel);
    lblPreview->setMinimumHeight(28);
    lblPreview->setAlignment(Qt::AlignCenter);
    Body()->addWidget(lblPreview);

    lblInfo = new QLabel(QStringLiteral("Initial format is based on project language. Click to launch the help file and learn more "
                                        "about formatting options."),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setCursor(Qt::PointingHandCursor);
    lblInfo->installEventFilter(this);
    auto* info = new QHBoxLayout();
    auto* infoPicture = new QLabel(this);
    // The picture hook is optional; without it the label stays empty and the text still shows.
    if (mlr::forms::FormHooks().largeImage)
        infoPicture->setPixmap(mlr::forms::FormHooks().largeImage(121));
    info->addWidget(infoPicture);
    info->addWidget(lblInfo, 1);
    Body()->addLayout(info);

    auto* buttons = new QHBoxLayout();
    btnReset = new QPushButton(QStringLiteral("Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setToolTip(QStringLiteral("Reset format settings based on project language"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    connect(btnReset, &QPushButton::clicked, this, &TwinDateTimeFormat::Reset);
    // Both accept and reject end in done, where the edits are stored or the save question is
    // asked.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The design size is the smallest; the kept one comes over it when shown.
    resize(460, 560);
    setMinimumSize(size());
}

// Falls back to 1033, the Windows language id of US English, when there is no projects object to
// ask.
int TwinDateTimeFormat::Language() const { return MlrProjects ? MlrProjects->GetProjectLanguage() : 1033; }

// Returns true only when the dialog was accepted; otherwise aDateTimeFormat is left as it was. The
// edit works on the copy in FDateTimeFormat.
bool TwinDateTimeFormat::EditDateTimeFormat(TMlrProjectDateTimeFormat& aDateTimeFormat, bool isOverridenEdit)
{
    FDateTimeFormat = aDateTimeFormat;
    FIsOverridenEdit = isOverridenEdit;
    for (QLineEdit* e : Edits)
        e->setPlaceholderText(isOverridenEdit ? QStringLiteral("<use default value>") : QString());
    RecordToEdits();
    // Clears what an earlier run of the same window may have left, so an untouched edit can be
    // cancelled without a question.
    FModified = false;
    lblPreview->setText(kClickToPreview);
    if (exec() != QDialog::Accepted)
        return false;
    // By now done has moved the edits' text into FDateTimeFormat, also when Yes to the save
    // question turned a cancel into an accept.
    aDateTimeFormat = FDateTimeFormat;
    return true;
}

void TwinDateTimeFormat::RecordToEdits()
{
    // Raised around the loop so that the textChanged handler ignores these changes.
    FLoading = true;
    for (int i = 0; i < FormatCount; ++i)
        Edits[i]->setText(FDateTimeFormat.*kFields[i]);
    FLoading = false;
}

// Takes the text as typed, empty values included. It must run before the base done ends an
// accepted dialog, since EditDateTimeFormat reads the record right after exec.
void TwinDateTimeFormat::EditsToRecord()
{
    for (int i = 0; i < FormatCount; ++i)
        FDateTimeFormat.*kFields[i] = Edits[i]->text();
}

// A sender that isn't a line edit casts to null and brings the prompt back.
void TwinDateTimeFormat::ShowPreview(QObject* aSender)
{
    auto* edit = qobject_cast<QLineEdit*>(aSender);
    lblPreview->setText(edit ? Preview(edit->text(), Language()) : kClickToPreview);
}

// Changes only the edits: FDateTimeFormat keeps its values until done, so a reset can still be
// dropped with Cancel. Overrides are emptied without a question, while the project's own formats
// are replaced only after a Yes.
void TwinDateTimeFormat::Reset()
{
    if (FIsOverridenEdit) {
        // An empty override: the project's format applies.
        for (QLineEdit* e : Edits)
            e->clear();
        // clear doesn't emit textEdited, so the change is recorded by hand; otherwise Cancel would
        // close without asking.
        FModified = true;
        return;
    }
    // Any answer but Yes, or no service to ask, leaves the edits and FModified untouched.
    if (!FSvcUserNotification
        || FSvcUserNotification->NotifyUser(QStringLiteral("This will discard all currently defined formats, and use the project's "
                                                           "current language to define date / time formats. Do you want to continue?"),
                                             mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo))
               != mrYes)
        return;
    const TMlrProjectDateTimeFormat defaults = DefaultProjectDateTimeFormat(Language());
    for (int i = 0; i < FormatCount; ++i)
        Edits[i]->setText(defaults.*kFields[i]);
    FModified = true;
}

// Only watches: each event goes on to the base, so the edits still handle their focus and the
// label its mouse release.
bool TwinDateTimeFormat::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (anEvent->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(aWatched))
        ShowPreview(aWatched);
    else if (aWatched == lblInfo && anEvent->type() == QEvent::MouseButtonRelease
             && static_cast<QMouseEvent*>(anEvent)->button() == Qt::LeftButton)
        MlrShowHelp(97);
    return TMlrForm::eventFilter(aWatched, anEvent);
}

// Receives OK and Cancel alike. A result other than Rejected stores the edits; a rejection closes
// at once if nothing was modified, else the user is asked.
void TwinDateTimeFormat::done(int r)
{
    if (r != QDialog::Rejected) {
        EditsToRecord();
        TMlrForm::done(r);
        return;
    }
    if (!FModified) {
        TMlrForm::done(r);
        return;
    }
    // On Cancel the base done isn't called, so the window stays open and exec goes on running with
    // the edits intact.
    const int answer = FSvcUserNotification ? FSvcUserNotification->NotifyUser(QStringLiteral("The content has been modified. Do you "
                                                                                              "want to save it first ?"),
                                                                                mtWarning,
                                                                                MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel))
                                            : mrNo;
    // Passes Accepted in place of the rejection in r, so that EditDateTimeFormat copies the record
    // back and returns true.
    if (answer == mrYes) {
        EditsToRecord();
        TMlrForm::done(QDialog::Accepted);
    } else if (answer != mrCancel) {
        // No, or no dialog to answer (a silent run): the edits go.
        TMlrForm::done(r);
    }
}
