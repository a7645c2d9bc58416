#pragma once
// The application's error display: Qt can't carry an exception through its event loop, so
// every slot, action and event handler of the shell runs its work through MlrGuarded. What
// the work raises is written to the debug log under aTitle and shown to the user as an
// error notification; false then.
#include <QString>
#include <functional>

bool MlrGuarded(const QString& aTitle, const std::function<void()>& aWork);
