<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>mlr::richactions::TrvActionAlignCenter</name>
    <message>
        <location filename="../RichActions.cpp" line="766"/>
        <source>Align &amp;Center</source>
        <translation>&amp;Centrer</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="766"/>
        <source>Align Center|Centers the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionAlignJustify</name>
    <message>
        <location filename="../RichActions.cpp" line="767"/>
        <source>&amp;Justify</source>
        <translation>&amp;Justifier</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="767"/>
        <source>Justify|Aligns the selected text to both sides</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionAlignLeft</name>
    <message>
        <location filename="../RichActions.cpp" line="764"/>
        <source>Align &amp;Left</source>
        <translation>Aligner à &amp;gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="764"/>
        <source>Align Left|Aligns the selected text to the left</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionAlignRight</name>
    <message>
        <location filename="../RichActions.cpp" line="765"/>
        <source>Align &amp;Right</source>
        <translation>Aligner à &amp;droite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="765"/>
        <source>Align Right|Aligns the selected text to the right</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionBookmarks</name>
    <message>
        <location filename="../RichActionDialogs.cpp" line="237"/>
        <source>&amp;Bookmarks...</source>
        <translation>&amp;Signets...</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="237"/>
        <source>Bookmarks|Adds, deletes and goes to bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionCharCase</name>
    <message>
        <location filename="../RichActions.cpp" line="763"/>
        <source>Character Case</source>
        <translation>Casse des caractères</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="763"/>
        <source>Character Case|Changes the case of the selected characters</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearBoth</name>
    <message>
        <location filename="../RichActions.cpp" line="773"/>
        <source>Clear Text Flow at &amp;Both Sides</source>
        <translation>Arrêter l&apos;habillage des &amp;deux côtés</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="773"/>
        <source>Clear Text Flow at Both Sides|Makes this paragraph start below pictures at both sides</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearFormat</name>
    <message>
        <location filename="../RichActions.cpp" line="779"/>
        <source>Clear Format</source>
        <translation>Effacer la mise en forme</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="779"/>
        <source>Clear Format|Removes the local formatting of the selection</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearLeft</name>
    <message>
        <location filename="../RichActions.cpp" line="774"/>
        <source>Clear Text Flow at &amp;Left Side</source>
        <translation>Arrêter l&apos;habillage à &amp;gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="774"/>
        <source>Clear Text Flow at Left Side|Makes this paragraph start below left-aligned pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearNone</name>
    <message>
        <location filename="../RichActions.cpp" line="776"/>
        <source>&amp;Normal Text Flow</source>
        <translation>Habillage &amp;normal</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="776"/>
        <source>Normal Text Flow|Allows text flow around pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearRight</name>
    <message>
        <location filename="../RichActions.cpp" line="775"/>
        <source>Clear Text Flow at &amp;Right Side</source>
        <translation>Arrêter l&apos;habillage à d&amp;roite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="775"/>
        <source>Clear Text Flow at Right Side|Makes this paragraph start below right-aligned pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontBackColor</name>
    <message>
        <location filename="../RichActionForms.cpp" line="684"/>
        <source>Text Bac&amp;kground Color...</source>
        <translation>Couleur d&apos;&amp;arrière-plan du texte...</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="684"/>
        <source>Text Background Color|Changes the background color of the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontBold</name>
    <message>
        <location filename="../RichActions.cpp" line="755"/>
        <source>&amp;Bold</source>
        <translation>&amp;Gras</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="755"/>
        <source>Bold|Changes the style of the selected text to bold</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontColor</name>
    <message>
        <location filename="../RichActionForms.cpp" line="683"/>
        <source>Text Color...</source>
        <translation>Couleur du texte...</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="683"/>
        <source>Text Color|Changes the color of the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontEx</name>
    <message>
        <location filename="../RichActionForms.cpp" line="682"/>
        <source>Font properties...</source>
        <translation>Propriétés de la police...</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="682"/>
        <source>Font|Changes the font of the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontGrowOnePoint</name>
    <message>
        <location filename="../RichActions.cpp" line="761"/>
        <source>G&amp;row Font By One Point</source>
        <translation>&amp;Agrandir la police d&apos;un point</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="761"/>
        <source>Grow Font By One Point|Increases the size of the selected text by 1 point</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontItalic</name>
    <message>
        <location filename="../RichActions.cpp" line="756"/>
        <source>&amp;Italic</source>
        <translation>&amp;Italique</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="756"/>
        <source>Italic|Changes the style of the selected text to italic</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontShrinkOnePoint</name>
    <message>
        <location filename="../RichActions.cpp" line="762"/>
        <source>Shri&amp;nk Font By One Point</source>
        <translation>&amp;Réduire la police d&apos;un point</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="762"/>
        <source>Shrink Font By One Point|Decreases the size of the selected text by 1 point</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontStrikeout</name>
    <message>
        <location filename="../RichActions.cpp" line="758"/>
        <source>&amp;Strike out</source>
        <translation>&amp;Barré</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="758"/>
        <source>Strike out|Strikes out the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontUnderline</name>
    <message>
        <location filename="../RichActions.cpp" line="757"/>
        <source>&amp;Underline</source>
        <translation>&amp;Souligné</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="757"/>
        <source>Underline|Underlines the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionIndentDec</name>
    <message>
        <location filename="../RichActions.cpp" line="769"/>
        <source>Decrease Indent</source>
        <translation>Diminuer le retrait</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="769"/>
        <source>Decrease Indent|Decreases the left indent of the selected paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionIndentInc</name>
    <message>
        <location filename="../RichActions.cpp" line="768"/>
        <source>Increase Indent</source>
        <translation>Augmenter le retrait</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="768"/>
        <source>Increase Indent|Increases the left indent of the selected paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertEquation</name>
    <message>
        <location filename="../RichActionDialogs.cpp" line="235"/>
        <source>Insert Equation</source>
        <translation>Insérer une équation</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="235"/>
        <source>Insert Equation|Inserts an equation</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertFile</name>
    <message>
        <location filename="../RichInsertActions.cpp" line="31"/>
        <source>The file &quot;%1&quot; can&apos;t be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="39"/>
        <source>The file &quot;%1&quot; can&apos;t be inserted: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="140"/>
        <source>Insert File</source>
        <translation>Insérer un fichier</translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="142"/>
        <source>RTF Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|Word Processor Documents (*.docx;*.doc;*.odt)|*.docx;*.doc;*.odt|All Files (*.*)|*.*</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="245"/>
        <source>&amp;File...</source>
        <translation>&amp;Fichier...</translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="245"/>
        <source>Insert File|Inserts the contents of a file at the caret</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertHLine</name>
    <message>
        <location filename="../RichActions.cpp" line="780"/>
        <source>Horizontal line</source>
        <translation>Ligne horizontale</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="780"/>
        <source>Horizontal line|Inserts a horizontal line</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertHyperlink</name>
    <message>
        <location filename="../RichInsertActions.cpp" line="244"/>
        <source>Insert / Edit hyperlink</source>
        <translation>Insérer / modifier un lien hypertexte</translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="244"/>
        <source>Hyperlink|Inserts a new hyperlink or edits the selected one</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertPageBreak</name>
    <message>
        <location filename="../RichActions.cpp" line="783"/>
        <source>Insert Page Break</source>
        <translation>Insérer un saut de page</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="783"/>
        <source>Insert Page Break|Inserts a page break</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertPicture</name>
    <message>
        <location filename="../RichInsertActions.cpp" line="154"/>
        <source>The file &quot;%1&quot; is no picture this program can read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="172"/>
        <source>Insert Picture</source>
        <translation>Insérer une image</translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="174"/>
        <source>Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.gif)|*.bmp;*.png;*.jpg;*.jpeg;*.gif|All Files (*.*)|*.*</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="246"/>
        <source>Insert picture</source>
        <translation>Insérer une image</translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="246"/>
        <source>Insert Picture|Inserts a picture</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertSymbol</name>
    <message>
        <location filename="../RichActionForms.cpp" line="690"/>
        <source>Insert symbol</source>
        <translation>Insérer un symbole</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="690"/>
        <source>Insert Symbol|Inserts a special character</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertTable</name>
    <message>
        <location filename="../RichActionDialogs.cpp" line="236"/>
        <source>Insert table</source>
        <translation>Insérer un tableau</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="236"/>
        <source>Insert Table|Inserts a new table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionLineSpacing100</name>
    <message>
        <location filename="../RichActions.cpp" line="770"/>
        <source>&amp;Single Line Spacing</source>
        <translation>Interligne &amp;simple</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="770"/>
        <source>Single Line Spacing|Sets single line spacing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionLineSpacing150</name>
    <message>
        <location filename="../RichActions.cpp" line="771"/>
        <source>1.5 Li&amp;ne Spacing</source>
        <translation>Interligne 1,5 li&amp;gne</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="771"/>
        <source>1.5 Line Spacing|Sets line spacing equal to 1.5 lines</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionLineSpacing200</name>
    <message>
        <location filename="../RichActions.cpp" line="772"/>
        <source>&amp;Double Line Spacing</source>
        <translation>Interligne &amp;double</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="772"/>
        <source>Double Line Spacing|Sets double line spacing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionParaBorder</name>
    <message>
        <location filename="../RichActionForms.cpp" line="686"/>
        <source>Paragraph borders and background...</source>
        <translation>Bordures et arrière-plan du paragraphe...</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="686"/>
        <source>Paragraph Borders and Background|Changes the borders and the background of the paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionParaBullets</name>
    <message>
        <location filename="../RichActions.cpp" line="777"/>
        <source>&amp;Bullets</source>
        <translation>&amp;Puces</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="777"/>
        <source>Bullets|Adds or removes bullets for the selected paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionParaList</name>
    <message>
        <location filename="../RichActionForms.cpp" line="687"/>
        <source>&amp;Bullets and Numbering...</source>
        <translation>&amp;Puces et numérotation...</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="687"/>
        <source>Bullets and Numbering|Applies or changes bullets and numbering</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionParaNumbering</name>
    <message>
        <location filename="../RichActions.cpp" line="778"/>
        <source>&amp;Numbering</source>
        <translation>&amp;Numérotation</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="778"/>
        <source>Numbering|Adds or removes numbering for the selected paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionParagraph</name>
    <message>
        <location filename="../RichActionForms.cpp" line="685"/>
        <source>Paragraph properties...</source>
        <translation>Propriétés du paragraphe...</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="685"/>
        <source>Paragraph|Changes the paragraph attributes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionPaste</name>
    <message>
        <location filename="../RichActions.cpp" line="786"/>
        <source>&amp;Paste</source>
        <translation>&amp;Coller</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="786"/>
        <source>Paste|Inserts the contents of the Clipboard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionPasteAsText</name>
    <message>
        <location filename="../RichActions.cpp" line="787"/>
        <source>Paste as text</source>
        <translation>Coller comme texte</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="787"/>
        <source>Paste as text|Inserts the text of the Clipboard without formatting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionRedo</name>
    <message>
        <location filename="../RichActions.cpp" line="782"/>
        <source>&amp;Redo</source>
        <translation>&amp;Rétablir</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="782"/>
        <source>Redo|Redoes the last undone action</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionRemovePageBreak</name>
    <message>
        <location filename="../RichActions.cpp" line="784"/>
        <source>&amp;Remove Page Break</source>
        <translation>&amp;Supprimer le saut de page</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="784"/>
        <source>Remove Page Break|Removes the page break</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionSelectAll</name>
    <message>
        <location filename="../RichActions.cpp" line="785"/>
        <source>Select all</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="785"/>
        <source>Select all|Selects the whole document</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionStyleInspector</name>
    <message>
        <location filename="../RichStyleActions.cpp" line="336"/>
        <source>Style Inspector</source>
        <translation>Inspecteur de styles</translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="336"/>
        <source>Style Inspector|Shows or hides the styles at the caret</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionStyleTemplates</name>
    <message>
        <location filename="../RichStyleActions.cpp" line="335"/>
        <source>Styles</source>
        <translation>Styles</translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="335"/>
        <source>Styles|Adds, changes and deletes the styles</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionSubscript</name>
    <message>
        <location filename="../RichActions.cpp" line="759"/>
        <source>Subscript</source>
        <translation>Indice</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="759"/>
        <source>Subscript|Makes the selected text subscript</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionSuperscript</name>
    <message>
        <location filename="../RichActions.cpp" line="760"/>
        <source>Superscript</source>
        <translation>Exposant</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="760"/>
        <source>Superscript|Makes the selected text superscript</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellAllBorders</name>
    <message>
        <location filename="../RichActions.cpp" line="807"/>
        <source>&amp;All Borders</source>
        <translation>&amp;Toutes les bordures</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="807"/>
        <source>All Borders|Shows all borders of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellBottomBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="806"/>
        <source>&amp;Bottom Border</source>
        <translation>Bordure in&amp;férieure</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="806"/>
        <source>Bottom Border|Shows or hides the bottom border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellLeftBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="803"/>
        <source>&amp;Left Border</source>
        <translation>Bordure &amp;gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="803"/>
        <source>Left Border|Shows or hides the left border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellNoBorders</name>
    <message>
        <location filename="../RichActions.cpp" line="808"/>
        <source>&amp;No Borders</source>
        <translation>&amp;Aucune bordure</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="808"/>
        <source>No Borders|Hides all borders of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellRightBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="804"/>
        <source>&amp;Right Border</source>
        <translation>Bordure &amp;droite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="804"/>
        <source>Right Border|Shows or hides the right border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellTopBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="805"/>
        <source>&amp;Top Border</source>
        <translation>Bordure su&amp;périeure</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="805"/>
        <source>Top Border|Shows or hides the top border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellVAlignBottom</name>
    <message>
        <location filename="../RichActions.cpp" line="811"/>
        <source>Align Cell To The &amp;Bottom</source>
        <translation>Aligner la cellule en &amp;bas</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="811"/>
        <source>Align Cell To The Bottom|Aligns the cells&apos; content to the bottom</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellVAlignMiddle</name>
    <message>
        <location filename="../RichActions.cpp" line="810"/>
        <source>Align Cell To The &amp;Middle</source>
        <translation>Aligner la cellule au &amp;milieu</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="810"/>
        <source>Align Cell To The Middle|Aligns the cells&apos; content to the middle</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellVAlignTop</name>
    <message>
        <location filename="../RichActions.cpp" line="809"/>
        <source>Align Cell To The &amp;Top</source>
        <translation>Aligner la cellule en &amp;haut</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="809"/>
        <source>Align Cell To The Top|Aligns the cells&apos; content to the top</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableDeleteCols</name>
    <message>
        <location filename="../RichActions.cpp" line="793"/>
        <source>Delete &amp;Columns</source>
        <translation>Supprimer les &amp;colonnes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="793"/>
        <source>Delete Columns|Deletes the columns of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableDeleteRows</name>
    <message>
        <location filename="../RichActions.cpp" line="792"/>
        <source>Delete R&amp;ows</source>
        <translation>Supprimer les &amp;lignes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="792"/>
        <source>Delete Rows|Deletes the rows of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableDeleteTable</name>
    <message>
        <location filename="../RichActions.cpp" line="794"/>
        <source>&amp;Delete Table</source>
        <translation>&amp;Supprimer le tableau</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="794"/>
        <source>Delete Table|Deletes the table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertColLeft</name>
    <message>
        <location filename="../RichActions.cpp" line="790"/>
        <source>Insert Left</source>
        <translation>Insérer à gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="790"/>
        <source>Insert Columns Left|Inserts new columns to the left of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertColRight</name>
    <message>
        <location filename="../RichActions.cpp" line="791"/>
        <source>Insert Right</source>
        <translation>Insérer à droite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="791"/>
        <source>Insert Columns Right|Inserts new columns to the right of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertRowsAbove</name>
    <message>
        <location filename="../RichActions.cpp" line="789"/>
        <source>Insert Above</source>
        <translation>Insérer au-dessus</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="789"/>
        <source>Insert Rows Above|Inserts new rows above the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertRowsBelow</name>
    <message>
        <location filename="../RichActions.cpp" line="788"/>
        <source>Insert Below</source>
        <translation>Insérer en dessous</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="788"/>
        <source>Insert Rows Below|Inserts new rows below the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableMergeCells</name>
    <message>
        <location filename="../RichActions.cpp" line="799"/>
        <source>Merge Cells</source>
        <translation>Fusionner les cellules</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="799"/>
        <source>Merge Cells|Merges the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableProperties</name>
    <message>
        <location filename="../RichActionForms.cpp" line="688"/>
        <source>Properties</source>
        <translation>Propriétés</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="688"/>
        <source>Table Properties|Changes the properties of the table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectCell</name>
    <message>
        <location filename="../RichActions.cpp" line="798"/>
        <source>Select C&amp;ell</source>
        <translation>Sélectionner la c&amp;ellule</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="798"/>
        <source>Select Cell|Selects the cell</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectCols</name>
    <message>
        <location filename="../RichActions.cpp" line="797"/>
        <source>Select Col&amp;umns</source>
        <translation>Sélectionner les col&amp;onnes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="797"/>
        <source>Select Columns|Selects the columns</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectRows</name>
    <message>
        <location filename="../RichActions.cpp" line="796"/>
        <source>Select Ro&amp;ws</source>
        <translation>Sélectionner les li&amp;gnes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="796"/>
        <source>Select Rows|Selects the rows</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectTable</name>
    <message>
        <location filename="../RichActions.cpp" line="795"/>
        <source>Select &amp;Table</source>
        <translation>Sélectionner le &amp;tableau</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="795"/>
        <source>Select Table|Selects the table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSort</name>
    <message>
        <location filename="../RichActionForms.cpp" line="689"/>
        <source>Sort</source>
        <translation>Trier</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="689"/>
        <source>Sort|Sorts the rows of the table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSplit</name>
    <message>
        <location filename="../RichActions.cpp" line="801"/>
        <source>Split Table</source>
        <translation>Fractionner le tableau</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="801"/>
        <source>Split Table|Splits the table in two at the current row</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSplitCells</name>
    <message>
        <location filename="../RichActions.cpp" line="800"/>
        <source>Split Cells</source>
        <translation>Fractionner les cellules</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="800"/>
        <source>Split Cells|Splits the merged cell</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableToText</name>
    <message>
        <location filename="../RichActions.cpp" line="802"/>
        <source>Convert to Text</source>
        <translation>Convertir en texte</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="802"/>
        <source>Convert to Text|Converts the table to text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionUndo</name>
    <message>
        <location filename="../RichActions.cpp" line="781"/>
        <source>&amp;Undo</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="781"/>
        <source>Undo|Reverts the last action</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvBookmarksForm</name>
    <message>
        <location filename="../RichActionDialogs.cpp" line="75"/>
        <source>Bookmarks</source>
        <translation>Signets</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="77"/>
        <source>Bookmark name:</source>
        <translation>Nom du signet :</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="81"/>
        <source>&amp;Add</source>
        <translation>&amp;Ajouter</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="82"/>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="83"/>
        <source>&amp;Go to</source>
        <translation>&amp;Atteindre</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="84"/>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvEquationForm</name>
    <message>
        <location filename="../RichEquation.cpp" line="469"/>
        <source>Equation</source>
        <translation>Équation</translation>
    </message>
    <message>
        <location filename="../RichEquation.cpp" line="471"/>
        <source>&amp;Expression:</source>
        <translation>&amp;Expression :</translation>
    </message>
    <message>
        <location filename="../RichEquation.cpp" line="476"/>
        <source>Preview:</source>
        <translation>Aperçu :</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvFontForm</name>
    <message>
        <location filename="../RichActionForms.cpp" line="155"/>
        <source>Font</source>
        <translation>Police</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="162"/>
        <source>&amp;Font:</source>
        <translation>&amp;Police :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="163"/>
        <source>&amp;Size:</source>
        <translation>&amp;Taille :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="167"/>
        <source>&amp;Bold</source>
        <translation>&amp;Gras</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="168"/>
        <source>&amp;Italic</source>
        <translation>&amp;Italique</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="169"/>
        <source>&amp;Underline</source>
        <translation>&amp;Souligné</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="170"/>
        <source>S&amp;trike out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="173"/>
        <source>Style:</source>
        <translation>Style :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="175"/>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="175"/>
        <source>Subscript</source>
        <translation>Indice</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="175"/>
        <source>Superscript</source>
        <translation>Exposant</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="176"/>
        <source>&amp;Position:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="178"/>
        <source>&amp;Color:</source>
        <translation>&amp;Couleur :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="179"/>
        <source>Bac&amp;kground:</source>
        <translation>&amp;Arrière-plan :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="179"/>
        <source>Fill</source>
        <translation>Remplir</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvHyperlinkForm</name>
    <message>
        <location filename="../RichInsertActions.cpp" line="181"/>
        <source>Hyperlink</source>
        <translation>Lien hypertexte</translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="186"/>
        <source>&amp;Text:</source>
        <translation>&amp;Texte :</translation>
    </message>
    <message>
        <location filename="../RichInsertActions.cpp" line="187"/>
        <source>T&amp;arget:</source>
        <translation>&amp;Cible :</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvInsertTableForm</name>
    <message>
        <location filename="../RichActionDialogs.cpp" line="46"/>
        <source>Insert Table</source>
        <translation>Insérer un tableau</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="50"/>
        <source>Number of &amp;rows:</source>
        <translation>Nombre de &amp;lignes :</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp" line="51"/>
        <source>Number of &amp;columns:</source>
        <translation>Nombre de &amp;colonnes :</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvListForm</name>
    <message>
        <location filename="../RichActionForms.cpp" line="380"/>
        <source>Bullets and Numbering</source>
        <translation>Puces et numérotation</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="383"/>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="383"/>
        <source>Bullets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="383"/>
        <source>1, 2, 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="383"/>
        <source>a, b, c</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="383"/>
        <source>A, B, C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="383"/>
        <source>i, ii, iii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="383"/>
        <source>I, II, III</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="384"/>
        <source>&amp;Style:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="387"/>
        <source>Start &amp;from:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="390"/>
        <source>&amp;Indent (px):</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvParaBorderForm</name>
    <message>
        <location filename="../RichActionForms.cpp" line="319"/>
        <source>Borders and Background</source>
        <translation>Bordures et arrière-plan</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="322"/>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="322"/>
        <source>Single</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="322"/>
        <source>Double</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="322"/>
        <source>Dotted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="322"/>
        <source>Dashed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="323"/>
        <source>&amp;Border:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="325"/>
        <source>&amp;Width (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="327"/>
        <source>&amp;Color:</source>
        <translation>&amp;Couleur :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="331"/>
        <source>&amp;Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="332"/>
        <source>&amp;Top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="333"/>
        <source>&amp;Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="334"/>
        <source>B&amp;ottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="337"/>
        <source>Sides:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="339"/>
        <source>&amp;Padding (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="340"/>
        <source>Bac&amp;kground:</source>
        <translation>&amp;Arrière-plan :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="340"/>
        <source>Fill</source>
        <translation>Remplir</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvParagraphForm</name>
    <message>
        <location filename="../RichActionForms.cpp" line="248"/>
        <source>Paragraph</source>
        <translation>Paragraphe</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="251"/>
        <source>Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="251"/>
        <source>Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="251"/>
        <source>Center</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="251"/>
        <source>Justify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="252"/>
        <source>&amp;Alignment:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="260"/>
        <source>&amp;Left indent (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="261"/>
        <source>&amp;Right indent (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="262"/>
        <source>&amp;First line (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="263"/>
        <source>Space &amp;before (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="264"/>
        <source>Space &amp;after (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="265"/>
        <source>Line &amp;spacing:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvSortForm</name>
    <message>
        <location filename="../RichActionForms.cpp" line="482"/>
        <source>Sort Table</source>
        <translation>Trier le tableau</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="486"/>
        <source>Column %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="488"/>
        <source>Ascending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="488"/>
        <source>Descending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="489"/>
        <source>The first row is a &amp;header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="490"/>
        <source>Sort &amp;by:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="491"/>
        <source>&amp;Order:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvStyleInspector</name>
    <message>
        <location filename="../RichStyleActions.cpp" line="264"/>
        <source>Style Inspector</source>
        <translation>Inspecteur de styles</translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="280"/>
        <source>No editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="287"/>
        <source>(none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="292"/>
        <source>Paragraph style: %1
Alignment: %2, left indent %3 px, line spacing %4 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="298"/>
        <source>bold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="300"/>
        <source>italic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="302"/>
        <source>underlined</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="303"/>
        <source>Character style: %1
Font: %2, %3 pt %4</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvStylesForm</name>
    <message>
        <location filename="../RichStyleActions.cpp" line="25"/>
        <source>Styles</source>
        <translation>Styles</translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="29"/>
        <source>Add &amp;Paragraph Style</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="30"/>
        <source>Add &amp;Character Style</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="31"/>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="32"/>
        <source>Re&amp;name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="33"/>
        <source>&amp;Font...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="34"/>
        <source>P&amp;aragraph...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="35"/>
        <source>&amp;Load...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="36"/>
        <source>&amp;Save...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="37"/>
        <source>Style &amp;name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="118"/>
        <source>character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="118"/>
        <source>paragraph</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="118"/>
        <source>paragraph and character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="225"/>
        <source>The style file &quot;%1&quot; can&apos;t be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichStyleActions.cpp" line="237"/>
        <source>The style file &quot;%1&quot; can&apos;t be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvSymbolForm</name>
    <message>
        <location filename="../RichActionForms.cpp" line="597"/>
        <source>Symbol</source>
        <translation>Symbole</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="603"/>
        <source>&amp;Font:</source>
        <translation>&amp;Police :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="604"/>
        <source>&amp;Subset:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvTablePropsForm</name>
    <message>
        <location filename="../RichActionForms.cpp" line="431"/>
        <source>Table Properties</source>
        <translation>Propriétés du tableau</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="434"/>
        <source>&amp;Width (px, negative: %, 0: auto):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="439"/>
        <source>Table &amp;border (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="440"/>
        <source>&amp;Cell border (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="441"/>
        <source>Cell &amp;padding (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="442"/>
        <source>Cell &amp;spacing (px):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="443"/>
        <source>Bac&amp;kground:</source>
        <translation>&amp;Arrière-plan :</translation>
    </message>
    <message>
        <location filename="../RichActionForms.cpp" line="443"/>
        <source>Fill</source>
        <translation>Remplir</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionPasteSpecial</name>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>Paste Special...</source>
        <translation>Collage spécial...</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>Paste Special|Inserts the contents of the Clipboard in the format you choose</source>
        <translation>Collage spécial|Insère le contenu du Presse-papiers dans le format choisi</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>Rich Text Format (RTF)</source>
        <translation>Texte mis en forme (RTF)</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>Picture</source>
        <translation>Image</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>Plain text</source>
        <translation>Texte sans mise en forme</translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvPasteSpecialForm</name>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>Paste Special</source>
        <translation>Collage spécial</translation>
    </message>
    <message>
        <location filename="../RichActionDialogs.cpp"/>
        <source>&amp;Paste as:</source>
        <translation>&amp;Coller en tant que :</translation>
    </message>
</context>
</TS>
