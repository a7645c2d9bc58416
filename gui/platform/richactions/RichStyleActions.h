#pragma once
// The style actions: the Styles dialog on the style templates (the project's set when the
// panel has one, else the control's), and the Style Inspector pane.
#include "gui/platform/richactions/RichActions.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace mlr::richactions {

// The name a style template shows: the standard templates' names, stored in lower case as
// word processors store them ("heading 1", "footnote text"), translated for the user
// interface ("Heading 1", "Footnote Text" in English); any other name as it stands.
QString RichStyleTemplateDisplayName(const QString& aName);

// Add, edit, delete and rename paragraph and character styles of a working copy; load and
// save style files. Accepted, the copy becomes the templates of the control (one undo
// step, the text restyled) and of the project's set.
class TrvStylesForm : public QDialog {
    Q_OBJECT
public:
    TrvStylesForm(TMlrRichActionPanel& panel, const richtext::StyleTemplateSet& set, QWidget* parent);
    const richtext::StyleTemplateSet& Set() const { return m_set; }

    QListWidget* lstStyles;
    QLineEdit* txtName;
    QPushButton *btnAddPara, *btnAddChar, *btnDelete, *btnRename, *btnFont, *btnParagraph, *btnLoad, *btnSave;
    // Whether the selected style is offered in the ribbon's styles gallery.
    QCheckBox* chkQuickAccess;

    // A new style is offered in the styles gallery, as a word processor's; an empty or
    // taken name gives it the first free "Style1", "Style2"... for the author to rename.
    int AddStyle(const QString& name, richtext::TemplateKind kind);
    bool SetQuickAccess(int id, bool quick);
    bool DeleteStyle(int id);
    bool RenameStyle(int id, const QString& name);
    // Defines the properties in which `wanted` differs from what the template gives now.
    bool EditText(int id, const richtext::TextStyle& wanted);
    bool EditPara(int id, const richtext::ParaStyle& wanted);
    // Style files (.mls); false, reported through the panel, when they can't be read or written.
    bool LoadFrom(const QString& path);
    bool SaveTo(const QString& path);
    int CurrentId() const;

private:
    void Fill(int selectId = -1);
    TMlrRichActionPanel& m_panel;
    richtext::StyleTemplateSet m_set;
};

class TrvActionStyleTemplates : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionStyleTemplates, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

// The styles at the caret: the paragraph's and the run's templates and their looks.
class TrvStyleInspector : public QWidget {
    Q_OBJECT
public:
    explicit TrvStyleInspector(QWidget* parent = nullptr);
    void ShowFor(richtext::MlrRichView* control);
    QLabel* lblParagraph;
    QLabel* lblText;
};

// Shows or hides the inspector; checked while it is shown.
class TrvActionStyleInspector : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionStyleInspector, TrvAction, true)
public:
    TrvStyleInspector* Inspector() const { return m_inspector; }
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    void Refresh();
    QPointer<TrvStyleInspector> m_inspector;
};

} // namespace mlr::richactions
