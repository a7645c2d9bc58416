<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>mlr::richactions::TrvActionAlignCenter</name>
    <message>
        <location filename="../RichActions.cpp" line="746"/>
        <source>Align &amp;Center</source>
        <translation>&amp;Centrer</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="746"/>
        <source>Align Center|Centers the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionAlignJustify</name>
    <message>
        <location filename="../RichActions.cpp" line="747"/>
        <source>&amp;Justify</source>
        <translation>&amp;Justifier</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="747"/>
        <source>Justify|Aligns the selected text to both sides</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionAlignLeft</name>
    <message>
        <location filename="../RichActions.cpp" line="744"/>
        <source>Align &amp;Left</source>
        <translation>Aligner à &amp;gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="744"/>
        <source>Align Left|Aligns the selected text to the left</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionAlignRight</name>
    <message>
        <location filename="../RichActions.cpp" line="745"/>
        <source>Align &amp;Right</source>
        <translation>Aligner à &amp;droite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="745"/>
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
        <location filename="../RichActions.cpp" line="743"/>
        <source>Character Case</source>
        <translation>Casse des caractères</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="743"/>
        <source>Character Case|Changes the case of the selected characters</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearBoth</name>
    <message>
        <location filename="../RichActions.cpp" line="753"/>
        <source>Clear Text Flow at &amp;Both Sides</source>
        <translation>Arrêter l&apos;habillage des &amp;deux côtés</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="753"/>
        <source>Clear Text Flow at Both Sides|Makes this paragraph start below pictures at both sides</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearFormat</name>
    <message>
        <location filename="../RichActions.cpp" line="759"/>
        <source>Clear Format</source>
        <translation>Effacer la mise en forme</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="759"/>
        <source>Clear Format|Removes the local formatting of the selection</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearLeft</name>
    <message>
        <location filename="../RichActions.cpp" line="754"/>
        <source>Clear Text Flow at &amp;Left Side</source>
        <translation>Arrêter l&apos;habillage à &amp;gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="754"/>
        <source>Clear Text Flow at Left Side|Makes this paragraph start below left-aligned pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearNone</name>
    <message>
        <location filename="../RichActions.cpp" line="756"/>
        <source>&amp;Normal Text Flow</source>
        <translation>Habillage &amp;normal</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="756"/>
        <source>Normal Text Flow|Allows text flow around pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionClearRight</name>
    <message>
        <location filename="../RichActions.cpp" line="755"/>
        <source>Clear Text Flow at &amp;Right Side</source>
        <translation>Arrêter l&apos;habillage à d&amp;roite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="755"/>
        <source>Clear Text Flow at Right Side|Makes this paragraph start below right-aligned pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontBold</name>
    <message>
        <location filename="../RichActions.cpp" line="735"/>
        <source>&amp;Bold</source>
        <translation>&amp;Gras</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="735"/>
        <source>Bold|Changes the style of the selected text to bold</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontGrowOnePoint</name>
    <message>
        <location filename="../RichActions.cpp" line="741"/>
        <source>G&amp;row Font By One Point</source>
        <translation>&amp;Agrandir la police d&apos;un point</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="741"/>
        <source>Grow Font By One Point|Increases the size of the selected text by 1 point</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontItalic</name>
    <message>
        <location filename="../RichActions.cpp" line="736"/>
        <source>&amp;Italic</source>
        <translation>&amp;Italique</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="736"/>
        <source>Italic|Changes the style of the selected text to italic</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontShrinkOnePoint</name>
    <message>
        <location filename="../RichActions.cpp" line="742"/>
        <source>Shri&amp;nk Font By One Point</source>
        <translation>&amp;Réduire la police d&apos;un point</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="742"/>
        <source>Shrink Font By One Point|Decreases the size of the selected text by 1 point</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontStrikeout</name>
    <message>
        <location filename="../RichActions.cpp" line="738"/>
        <source>&amp;Strike out</source>
        <translation>&amp;Barré</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="738"/>
        <source>Strike out|Strikes out the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionFontUnderline</name>
    <message>
        <location filename="../RichActions.cpp" line="737"/>
        <source>&amp;Underline</source>
        <translation>&amp;Souligné</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="737"/>
        <source>Underline|Underlines the selected text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionIndentDec</name>
    <message>
        <location filename="../RichActions.cpp" line="749"/>
        <source>Decrease Indent</source>
        <translation>Diminuer le retrait</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="749"/>
        <source>Decrease Indent|Decreases the left indent of the selected paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionIndentInc</name>
    <message>
        <location filename="../RichActions.cpp" line="748"/>
        <source>Increase Indent</source>
        <translation>Augmenter le retrait</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="748"/>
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
    <name>mlr::richactions::TrvActionInsertHLine</name>
    <message>
        <location filename="../RichActions.cpp" line="760"/>
        <source>Horizontal line</source>
        <translation>Ligne horizontale</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="760"/>
        <source>Horizontal line|Inserts a horizontal line</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionInsertPageBreak</name>
    <message>
        <location filename="../RichActions.cpp" line="763"/>
        <source>Insert Page Break</source>
        <translation>Insérer un saut de page</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="763"/>
        <source>Insert Page Break|Inserts a page break</source>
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
        <location filename="../RichActions.cpp" line="750"/>
        <source>&amp;Single Line Spacing</source>
        <translation>Interligne &amp;simple</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="750"/>
        <source>Single Line Spacing|Sets single line spacing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionLineSpacing150</name>
    <message>
        <location filename="../RichActions.cpp" line="751"/>
        <source>1.5 Li&amp;ne Spacing</source>
        <translation>Interligne 1,5 li&amp;gne</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="751"/>
        <source>1.5 Line Spacing|Sets line spacing equal to 1.5 lines</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionLineSpacing200</name>
    <message>
        <location filename="../RichActions.cpp" line="752"/>
        <source>&amp;Double Line Spacing</source>
        <translation>Interligne &amp;double</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="752"/>
        <source>Double Line Spacing|Sets double line spacing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionParaBullets</name>
    <message>
        <location filename="../RichActions.cpp" line="757"/>
        <source>&amp;Bullets</source>
        <translation>&amp;Puces</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="757"/>
        <source>Bullets|Adds or removes bullets for the selected paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionParaNumbering</name>
    <message>
        <location filename="../RichActions.cpp" line="758"/>
        <source>&amp;Numbering</source>
        <translation>&amp;Numérotation</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="758"/>
        <source>Numbering|Adds or removes numbering for the selected paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionPaste</name>
    <message>
        <location filename="../RichActions.cpp" line="766"/>
        <source>&amp;Paste</source>
        <translation>&amp;Coller</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="766"/>
        <source>Paste|Inserts the contents of the Clipboard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionPasteAsText</name>
    <message>
        <location filename="../RichActions.cpp" line="767"/>
        <source>Paste as text</source>
        <translation>Coller comme texte</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="767"/>
        <source>Paste as text|Inserts the text of the Clipboard without formatting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionRedo</name>
    <message>
        <location filename="../RichActions.cpp" line="762"/>
        <source>&amp;Redo</source>
        <translation>&amp;Rétablir</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="762"/>
        <source>Redo|Redoes the last undone action</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionRemovePageBreak</name>
    <message>
        <location filename="../RichActions.cpp" line="764"/>
        <source>&amp;Remove Page Break</source>
        <translation>&amp;Supprimer le saut de page</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="764"/>
        <source>Remove Page Break|Removes the page break</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionSelectAll</name>
    <message>
        <location filename="../RichActions.cpp" line="765"/>
        <source>Select all</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="765"/>
        <source>Select all|Selects the whole document</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionSubscript</name>
    <message>
        <location filename="../RichActions.cpp" line="739"/>
        <source>Subscript</source>
        <translation>Indice</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="739"/>
        <source>Subscript|Makes the selected text subscript</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionSuperscript</name>
    <message>
        <location filename="../RichActions.cpp" line="740"/>
        <source>Superscript</source>
        <translation>Exposant</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="740"/>
        <source>Superscript|Makes the selected text superscript</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellAllBorders</name>
    <message>
        <location filename="../RichActions.cpp" line="787"/>
        <source>&amp;All Borders</source>
        <translation>&amp;Toutes les bordures</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="787"/>
        <source>All Borders|Shows all borders of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellBottomBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="786"/>
        <source>&amp;Bottom Border</source>
        <translation>Bordure in&amp;férieure</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="786"/>
        <source>Bottom Border|Shows or hides the bottom border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellLeftBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="783"/>
        <source>&amp;Left Border</source>
        <translation>Bordure &amp;gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="783"/>
        <source>Left Border|Shows or hides the left border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellNoBorders</name>
    <message>
        <location filename="../RichActions.cpp" line="788"/>
        <source>&amp;No Borders</source>
        <translation>&amp;Aucune bordure</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="788"/>
        <source>No Borders|Hides all borders of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellRightBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="784"/>
        <source>&amp;Right Border</source>
        <translation>Bordure &amp;droite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="784"/>
        <source>Right Border|Shows or hides the right border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellTopBorder</name>
    <message>
        <location filename="../RichActions.cpp" line="785"/>
        <source>&amp;Top Border</source>
        <translation>Bordure su&amp;périeure</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="785"/>
        <source>Top Border|Shows or hides the top border of the cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellVAlignBottom</name>
    <message>
        <location filename="../RichActions.cpp" line="791"/>
        <source>Align Cell To The &amp;Bottom</source>
        <translation>Aligner la cellule en &amp;bas</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="791"/>
        <source>Align Cell To The Bottom|Aligns the cells&apos; content to the bottom</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellVAlignMiddle</name>
    <message>
        <location filename="../RichActions.cpp" line="790"/>
        <source>Align Cell To The &amp;Middle</source>
        <translation>Aligner la cellule au &amp;milieu</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="790"/>
        <source>Align Cell To The Middle|Aligns the cells&apos; content to the middle</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableCellVAlignTop</name>
    <message>
        <location filename="../RichActions.cpp" line="789"/>
        <source>Align Cell To The &amp;Top</source>
        <translation>Aligner la cellule en &amp;haut</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="789"/>
        <source>Align Cell To The Top|Aligns the cells&apos; content to the top</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableDeleteCols</name>
    <message>
        <location filename="../RichActions.cpp" line="773"/>
        <source>Delete &amp;Columns</source>
        <translation>Supprimer les &amp;colonnes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="773"/>
        <source>Delete Columns|Deletes the columns of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableDeleteRows</name>
    <message>
        <location filename="../RichActions.cpp" line="772"/>
        <source>Delete R&amp;ows</source>
        <translation>Supprimer les &amp;lignes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="772"/>
        <source>Delete Rows|Deletes the rows of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableDeleteTable</name>
    <message>
        <location filename="../RichActions.cpp" line="774"/>
        <source>&amp;Delete Table</source>
        <translation>&amp;Supprimer le tableau</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="774"/>
        <source>Delete Table|Deletes the table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertColLeft</name>
    <message>
        <location filename="../RichActions.cpp" line="770"/>
        <source>Insert Left</source>
        <translation>Insérer à gauche</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="770"/>
        <source>Insert Columns Left|Inserts new columns to the left of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertColRight</name>
    <message>
        <location filename="../RichActions.cpp" line="771"/>
        <source>Insert Right</source>
        <translation>Insérer à droite</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="771"/>
        <source>Insert Columns Right|Inserts new columns to the right of the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertRowsAbove</name>
    <message>
        <location filename="../RichActions.cpp" line="769"/>
        <source>Insert Above</source>
        <translation>Insérer au-dessus</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="769"/>
        <source>Insert Rows Above|Inserts new rows above the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableInsertRowsBelow</name>
    <message>
        <location filename="../RichActions.cpp" line="768"/>
        <source>Insert Below</source>
        <translation>Insérer en dessous</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="768"/>
        <source>Insert Rows Below|Inserts new rows below the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableMergeCells</name>
    <message>
        <location filename="../RichActions.cpp" line="779"/>
        <source>Merge Cells</source>
        <translation>Fusionner les cellules</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="779"/>
        <source>Merge Cells|Merges the selected cells</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectCell</name>
    <message>
        <location filename="../RichActions.cpp" line="778"/>
        <source>Select C&amp;ell</source>
        <translation>Sélectionner la c&amp;ellule</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="778"/>
        <source>Select Cell|Selects the cell</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectCols</name>
    <message>
        <location filename="../RichActions.cpp" line="777"/>
        <source>Select Col&amp;umns</source>
        <translation>Sélectionner les col&amp;onnes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="777"/>
        <source>Select Columns|Selects the columns</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectRows</name>
    <message>
        <location filename="../RichActions.cpp" line="776"/>
        <source>Select Ro&amp;ws</source>
        <translation>Sélectionner les li&amp;gnes</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="776"/>
        <source>Select Rows|Selects the rows</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSelectTable</name>
    <message>
        <location filename="../RichActions.cpp" line="775"/>
        <source>Select &amp;Table</source>
        <translation>Sélectionner le &amp;tableau</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="775"/>
        <source>Select Table|Selects the table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSplit</name>
    <message>
        <location filename="../RichActions.cpp" line="781"/>
        <source>Split Table</source>
        <translation>Fractionner le tableau</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="781"/>
        <source>Split Table|Splits the table in two at the current row</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableSplitCells</name>
    <message>
        <location filename="../RichActions.cpp" line="780"/>
        <source>Split Cells</source>
        <translation>Fractionner les cellules</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="780"/>
        <source>Split Cells|Splits the merged cell</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionTableToText</name>
    <message>
        <location filename="../RichActions.cpp" line="782"/>
        <source>Convert to Text</source>
        <translation>Convertir en texte</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="782"/>
        <source>Convert to Text|Converts the table to text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mlr::richactions::TrvActionUndo</name>
    <message>
        <location filename="../RichActions.cpp" line="761"/>
        <source>&amp;Undo</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <location filename="../RichActions.cpp" line="761"/>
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
        <location filename="../RichEquation.cpp" line="466"/>
        <source>Equation</source>
        <translation>Équation</translation>
    </message>
    <message>
        <location filename="../RichEquation.cpp" line="468"/>
        <source>&amp;Expression:</source>
        <translation>&amp;Expression :</translation>
    </message>
    <message>
        <location filename="../RichEquation.cpp" line="471"/>
        <source>Preview:</source>
        <translation>Aperçu :</translation>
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
</TS>
