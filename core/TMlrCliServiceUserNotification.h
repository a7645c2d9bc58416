#pragma once
#include "core/IMlrCliServiceUserNotification.h"

namespace mlr::di { class Container; }

class TMlrCliServiceUserNotification : public TMlrService, public IMlrCliServiceUserNotification {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceUserNotification"); }
};

void RegisterMlrCliServiceUserNotification(mlr::di::Container& c);
