/*
 * Inserts files, pictures and hyperlinks at the caret of an editor control. A file is first read
 * into a scratch document by the reader its extension or content selects, with LibreOffice
 * converting the remaining formats, and becomes a native stream that InsertFile puts into the
 * control. The helpers report failure through an error string, which the actions pass to the
 * panel. For links, Run decides between an item's own target, an existing link and a new one, gets
 * text and target from a form, and lets ApplyLink insert the restyled run.
 */
#include "gui/platform/richactions/RichInsertActions.h"

#include "libs/common/MlrOffice.h"

#include "gui/platform/forms/TMlrFileDialog.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichText.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>
#include "libs/platform/richtext/RichTextFormats.h"
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextCursor>

using namespace mlr::richtext;

namespace mlr::richactions {

namespace {

// An empty file and one that can't be opened both return no bytes, so callers test error, which is
// set on failure only and must be empty before the call.
QByteArray ReadAll(const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("mlr::richactions::TrvActionInsertFile", "The file \"%1\" can't be read: %2").arg(path, f.errorString());
        return {};
    }
    return f.readAll();
}

QString Refused(const QString& path, const QString& why)
{
    return QCoreApplication::translate("mlr::richactions::TrvActionInsertFile", "The file \"%1\" can't be inserted: %2").arg(path, why);
}

// An office document as RTF, converted by LibreOffice into a folder of its own.
QByteArray ConvertedToRtf(const QString& path, QString& error, int timeoutMs)
{
    // The folder and its contents are deleted when dir goes out of scope, so the result is read
    // into memory before returning. A folder per call also keeps conversions of files with the
    // same name apart.
    QTemporaryDir dir;
    const mlr::TOfficeRun run = mlr::RunOffice(QStringLiteral("soffice"),
                                               {QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"),
                                                dir.path(), QFileInfo(path).absoluteFilePath()},
                                               timeoutMs);
    if (!run.started) {
        error = Refused(path, QStringLiteral("LibreOffice (soffice) can't be started"));
        return {};
    }
    if (!run.finished) {
        error = Refused(path, QStringLiteral("LibreOffice took too long to convert it"));
        return {};
    }
    // completeBaseName cuts the last suffix only, so "report.v2.docx" is looked for as
    // "report.v2.rtf".
    const QString rtf = dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".rtf"));
    if (run.exitCode != 0 || !QFileInfo::exists(rtf)) {
        error = Refused(path, QStringLiteral("LibreOffice could not convert it"));
        return {};
    }
    return ReadAll(rtf, error);
}

} // namespace

// Returns the file as a native stream, or no bytes with error set. nativeExt is compared with the
// lower-cased suffix, so it has to be lower case without a dot. leftOut is written on the RTF path
// alone, converted documents included, and stays untouched otherwise.
QByteArray ReadDocumentFile(const QString& path, const QString& nativeExt, QString& error, int timeoutMs, QStringList* leftOut)
{
    error.clear();
    const QString ext = QFileInfo(path).suffix().toLower();
    const QByteArray bytes = ReadAll(path, error);
    if (!error.isEmpty())
        return {};
    // Everything is read into a document of its own first, so that a reader that gives up
    // halfway leaves nothing behind in the edited one.
    QTextDocument doc;
    InstallObjectHandler(doc);
    RichStyle style;
    RichHooks hooks;
    QTextCursor cursor(&doc);
    try {
        if (ext == nativeExt) {
            // Loaded just to check that the bytes can be read; an exception becomes the error
            // below. The original bytes are returned, not a stream saved again.
            LoadStream(bytes, doc, style);
            return bytes;
        }
        if (ext == QLatin1String("txt") || ext == QLatin1String("text")) {
            InsertText(cursor, bytes);
        } else if (ext == QLatin1String("htm") || ext == QLatin1String("html") || ext == QLatin1String("xhtml")) {
            HtmlReadOptions options;
            options.baseFolder = QFileInfo(path).absolutePath();
            HtmlReader reader(hooks, options);
            if (!reader.Insert(bytes, cursor, style)) {
                error = Refused(path, reader.Error());
                return {};
            }
        } else {
            // The content counts as well as the name: a ".doc" that starts with "{\rtf" is read
            // directly. Anything else that gets here, unknown extensions included, goes to
            // LibreOffice.
            const QByteArray rtf = ext == QLatin1String("rtf") || bytes.startsWith("{\\rtf") ? bytes : ConvertedToRtf(path, error, timeoutMs);
            if (!error.isEmpty())
                return {};
            RtfReader reader(style, hooks);
            if (!reader.Load(rtf, doc)) {
                error = Refused(path, reader.Error());
                return {};
            }
            if (leftOut)
                *leftOut = reader.Warnings();
        }
    } catch (const std::exception& e) {
        error = Refused(path, QString::fromUtf8(e.what()));
        return {};
    }
    return SaveStream(doc, style, RichStreamOptions{true});
}

bool TrvActionInsertFile::InsertFile(MlrRichView& control, const QString& path)
{
    // Checked first, so a control that can't change costs no reading and no conversion, which is
    // allowed 120000 ms, two minutes, below.
    if (!control.CanChange())
        return false;
    QString error;
    QStringList leftOut;
    const QByteArray stream = ReadDocumentFile(path, Panel().DefaultExt, error, 120000, &leftOut);
    bool inserted = false;
    if (error.isEmpty()) {
        try {
            inserted = control.InsertStreamAtCaret(stream);
        } catch (const std::exception& e) {
            error = Refused(path, QString::fromUtf8(e.what()));
        }
    }
    // The rest is in; the author learns what isn't.
    if (inserted && !leftOut.isEmpty())
        error = QCoreApplication::translate("mlr::richactions::TrvActionInsertFile", "\"%1\" was inserted without what couldn't be read: %2")
                    .arg(path, leftOut.join(QLatin1Char(' ')));
    // The partial case reports a message too, so a report doesn't mean that false is returned.
    if (!error.isEmpty())
        Panel().ReportError(error);
    return inserted;
}

void TrvActionInsertFile::Run(MlrRichView& control)
{
    forms::TMlrFileDialog dialog(forms::TMlrFileDialog::Kind::Open);
    dialog.Title = tr("Insert File");
    dialog.Filter = Panel().DefaultFilter + QLatin1Char('|') +
                    tr("RTF Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|"
                       "Word Processor Documents (*.docx;*.doc;*.odt)|*.docx;*.doc;*.odt|All Files (*.*)|*.*");
    if (dialog.Execute(&control))
        InsertFile(control, dialog.FileName);
}

// The file's own bytes are stored, not a decoded and encoded copy; the image reader just probes
// whether they are a picture and names the format.
bool TrvActionInsertPicture::InsertPicture(MlrRichView& control, const QString& path)
{
    QString error;
    const QByteArray bytes = ReadAll(path, error);
    QImageReader probe(path);
    if (error.isEmpty() && !probe.canRead())
        error = QCoreApplication::translate("mlr::richactions::TrvActionInsertPicture", "The file \"%1\" is no picture this program can read.").arg(path);
    if (!error.isEmpty()) {
        Panel().ReportError(error);
        return false;
    }
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    picture.picture.data = bytes;
    // Upper-casing first lets one replacement do: "jpg" becomes "JPG" and then "JPEG", while
    // "jpeg" becomes "JPEG", which holds no "JPG" and stays.
    picture.picture.graphicClass = CanonicalGraphicClass(QString::fromLatin1(probe.format()).toUpper().replace(QLatin1String("JPG"), QLatin1String("JPEG")));
    picture.picture.placement = PicturePlacement::Baseline;
    picture.picture.imageFileName = QFileInfo(path).absoluteFilePath();
    return control.InsertItemAtCaret(picture);
}

void TrvActionInsertPicture::Run(MlrRichView& control)
{
    forms::TMlrFileDialog dialog(forms::TMlrFileDialog::Kind::Open);
    dialog.Title = tr("Insert Picture");
    dialog.DefaultExt = DefaultExt;
    dialog.Filter = tr("Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.gif)|*.bmp;*.png;*.jpg;*.jpeg;*.gif|All Files (*.*)|*.*");
    if (dialog.Execute(&control))
        InsertPicture(control, dialog.FileName);
}

TrvHyperlinkForm::TrvHyperlinkForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Hyperlink"));
    auto* form = new QFormLayout(this);
    txtText = new QLineEdit(this);
    txtTarget = new QLineEdit(this);
    txtTarget->setMinimumWidth(300);
    form->addRow(tr("&Text:"), txtText);
    form->addRow(tr("T&arget:"), txtTarget);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
}

// The words at the caret as one run linked to the target, or, with an empty target, with
// the link's marks taken off ("Clear link": the words stay).
bool TrvActionInsertHyperlink::ApplyLink(MlrRichView& control, const QString& text, const QString& target)
{
    const bool linked = !target.isEmpty();
    RichStyle& style = control.Style();
    const int no = TextStyleNoOf(style, control.textCursor().charFormat());
    RichItem run;
    run.kind = RichItemKind::Text;
    // Without text a link still needs something to carry it, so it gets a single space. Clearing a
    // link falls back on the selected words, and with none selected there is nothing to insert and
    // false is returned.
    run.text = !text.isEmpty() ? text : linked ? QStringLiteral(" ") : control.textCursor().selectedText();
    if (run.text.isEmpty())
        return false;
    // A template counts only when linking, and only if its name is found and it isn't a paragraph
    // template; otherwise underline and colour are set directly below.
    const StyleTemplate* linkTemplate = linked && !StyleTemplateName.isEmpty() ? style.StyleTemplates().FindByName(StyleTemplateName) : nullptr;
    if (linkTemplate && linkTemplate->kind != TemplateKind::Paragraph) {
        // The template's looks; the jump is the link's own.
        run.styleNo = style.ApplyStyleConversion(style.ApplyTextTemplate(no, linkTemplate->id), [](TextStyle& s, int) { s.jump = true; }, 0);
    } else {
        run.styleNo = style.ApplyStyleConversion(no, [linked](TextStyle& s, int) {
            s.jump = linked;
            s.underline = linked;
            s.textColor = linked ? 0x0000FF : TextStyle().textColor;
            // Unlinked text keeps no link template's looks.
            if (!linked)
                s.styleTemplateId = -1;
        }, 0);
    }
    run.linkTarget = target;
    return control.InsertItemAtCaret(run);
}

void TrvActionInsertHyperlink::Run(MlrRichView& control)
{
    QTextCursor c = control.textCursor();
    const RichItemRef ref = control.CurrentItem();
    QString itemTarget;
    // An item's own target goes first, provided both handlers are set and the first one returns
    // true. The text path below is then skipped, even when the form is cancelled.
    if (ref.IsValid() && OnGetHyperlinkTargetFromItem && OnApplyHyperlinkToItem
        && OnGetHyperlinkTargetFromItem(control, ref, itemTarget)) {
        QString text = control.Item(ref).text;
        const bool insertNew = itemTarget.isEmpty();
        if (OnHyperlinkForm ? OnHyperlinkForm(insertNew, text, itemTarget) : RunStandardForm(text, itemTarget, control))
            OnApplyHyperlinkToItem(control, ref, itemTarget);
        return;
    }
    // At a link without a selection: the whole link is what changes.
    const RichItem current = ref.IsValid() ? control.Item(ref) : RichItem();
    const QString currentTarget = ref.IsValid() ? LinkTargetOf(control.Style(), current) : QString();
    // A selection makes a new link even inside an existing one, so the target field starts empty.
    // Otherwise the link at the caret is edited with its target filled in.
    const bool insertNew = currentTarget.isEmpty() || c.hasSelection();
    if (!insertNew) {
        // textCursor() returned a copy, so the widened selection has to go back into the control:
        // ApplyLink reads the control's cursor for the style and, with an empty text, for the
        // words.
        RichItems items = control.Items(ref.data);
        const auto [from, to] = items.Range(ref.index);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        control.setTextCursor(c);
    }
    QString text = c.selectedText(), target = insertNew ? QString() : currentTarget;
    if (!(OnHyperlinkForm ? OnHyperlinkForm(insertNew, text, target) : RunStandardForm(text, target, control)))
        return;
    // An emptied target takes an existing link off, but for a new link it means there is nothing
    // to do.
    if (!insertNew || !target.isEmpty())
        ApplyLink(control, text, target);
}

// text and target go in as the fields' first contents and are written back on OK only. The target
// is trimmed, so one of blanks alone counts as empty and clears an existing link; the text keeps
// its spaces.
bool TrvActionInsertHyperlink::RunStandardForm(QString& text, QString& target, MlrRichView& control)
{
    TrvHyperlinkForm form(&control);
    form.txtText->setText(text);
    form.txtTarget->setText(target);
    Panel().PrepareForm(form, QStringLiteral("Hyperlink"));
    if (!Panel().RunDialog(form))
        return false;
    text = form.txtText->text();
    target = form.txtTarget->text().trimmed();
    return true;
}

void TrvActionInsertHyperlink::LocalizeTexts() { SetTexts(tr("Insert / Edit hyperlink"), tr("Hyperlink|Inserts a new hyperlink or edits the selected one")); }
void TrvActionInsertFile::LocalizeTexts() { SetTexts(tr("&File..."), tr("Insert File|Inserts the contents of a file at the caret")); }
void TrvActionInsertPicture::LocalizeTexts() { SetTexts(tr("Insert picture"), tr("Insert Picture|Inserts a picture")); }

} // namespace mlr::richactions
