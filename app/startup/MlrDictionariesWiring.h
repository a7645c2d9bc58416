#pragma once
// The spell-check dictionaries joined to the windows around them, for the GUI run: the
// topic editor's and the content editor's spell checker, the ribbon's dictionary menu,
// the spelling commands of the action module and the new-project window's language.
void WireDictionaries();
void UnwireDictionaries();
