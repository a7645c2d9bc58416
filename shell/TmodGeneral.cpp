#include "shell/TmodGeneral.h"

TmodGeneral* modGeneral = nullptr;

TmodGeneral::TmodGeneral() = default;

TmodGeneral::~TmodGeneral()
{
    if (modGeneral == this)
        modGeneral = nullptr;
}

void TmodGeneral::_DoFinishLoading() {}

bool TmodGeneral::OpenProject(const QString&, bool, bool)
{
    // Projects are opened through the project server, which this build does not have yet.
    return false;
}
