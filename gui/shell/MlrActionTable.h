#pragma once
// The action list of the action module as data: every user command with its category,
// caption, shortcut, enabling rule and radio group. TmodGeneral makes its actions from
// these rows and gives them their execute handlers by name.
#include <vector>

// The enabling rules (the update handlers). "Below the top" excludes the project node of
// the table of contents and the root keyword.
enum class TMlrUpdateRule {
    None,                                        // always enabled
    ProjectIsOpen,                               // the topics client table is active
    ProjectIsOpenAndTopicSelected,               // ... and the current topic is below the top
    ProjectIsOpenAndTopicOrProjectSelected,      // ... and there is a current topic
    TocDelete,                                   // as ProjectIsOpenAndTopicSelected
    TocRename,                                   // ... and a node of the table of contents is selected
    ProjectIsOpenAndKeywordSelected,             // ... and the current keyword is below the top
    ProjectIsOpenAndTopicAndKeywordSelected,     // both of the two above
    ProjectIsOpenAndLibraryItemSelectedNotSystem, // a library item, not the root, not a built-in variable
    ProjectIsOpenAndTopicAndLibraryItemSelected, // a topic below the top and an item, not the root, not a folder
    RichViewEditIsFocused,                       // an editor is attached to the rich-text actions
    Copy,                                        // by the focused control
    Paste,                                       // by the focused control and the clipboard
    Save,                                        // a project is open and modified
    SaveAs,                                      // a project is open
    HistoryPrevious,
    HistoryNext,
    SearchClearResults,                          // the find results have a line
    SearchLocate,                                // a find result (not the heading) is selected
    ServerIsConnected,                           // the TCP channel is active
    ServerIsDisconnected,                        // the TCP channel is not active
    ShowSpecialChars,                            // as RichViewEditIsFocused, checked by the editor
};

struct TMlrActionDef {
    const char* category;
    const char* name;
    const char* caption;
    // The class of a ready-made rich-text action; empty for the module's own commands.
    const char* readyMadeClass;
    // In QKeySequence's portable text; empty for none.
    const char* shortcut;
    TMlrUpdateRule rule;
    int groupIndex;
    bool autoCheck;
    bool checked;
};

const std::vector<TMlrActionDef>& MlrActionTable();

// The commands that open a window another part of the program builds (the window's opener
// is handed to the action module at start-up).
const std::vector<const char*>& MlrWindowActionNames();
