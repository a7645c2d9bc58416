/*
 * Declares the concrete HTTP server service, which adds just its class name to what it inherits,
 * and its registration.
 */
#pragma once
#include "core/IMlrCliServiceHttpServer.h"

namespace mlr::di { class Container; }

class TMlrCliServiceHttpServer : public TMlrService, public IMlrCliServiceHttpServer {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceHttpServer"); }
};

void RegisterMlrCliServiceHttpServer(mlr::di::Container& c);
